#pragma once

#include <QString>
#include <QStringList>

// Stand-ins for started programs and for the desktop's handler: small scripts that add one
// line to a record file each time they start (their own path, then their arguments), so
// a test sees what was started with which arguments.
//
//   StartRecord starts;                          // record file in the working folder
//   starts.writeProgram("bin/editor");           // an entry's program
//   starts.installDesktopHandler("bin");         // "xdg-open" in bin/, bin/ first on PATH
//   ... code under test opens things ...
//   QTRY_COMPARE(starts.starts().size(), 1);
//   starts.starts()[0]                           // {"/abs/bin/xdg-open", "/abs/doc.txt"}
//   starts.holdStarts(4); ... starts.release();  // later starts wait, then end with 4
class StartRecord
{
public:
    StartRecord();  // sets QUORVEL_TEST_RECORD; nothing recorded yet
    ~StartRecord(); // PATH back as it was

    // An executable recorder at path (folders made as needed); false when it could not be made.
    bool writeProgram(const QString& path);
    // A recorder named xdg-open in folder, which goes first on PATH.
    bool installDesktopHandler(const QString& folder);

    // Starts from now on write their line, then wait until release() and end with exitCode:
    // an opener whose verdict takes its time.
    void holdStarts(int exitCode);
    void release();

    // One list per start, in the order the starts wrote their lines.
    QList<QStringList> starts() const;
    void clear();

private:
    QString m_record;
    QString m_gate;
    QByteArray m_path;
    bool m_pathChanged = false;
    bool m_held = false;
};
