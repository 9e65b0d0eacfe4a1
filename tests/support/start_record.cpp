/*
 * Writes the recorder script and steers it through environment variables: QUORVEL_TEST_RECORD
 * names the record file, QUORVEL_TEST_GATE and QUORVEL_TEST_EXIT switch on holding, and PATH puts
 * the desktop handler first. Started programs inherit these variables, so they must be set before
 * the code under test starts anything. The destructor restores PATH and releases held starts.
 */
#include "tests/support/start_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One write per start, so that starts running side by side do not mix their lines. A held
// start then waits for the gate file and ends with the exit code it was given.
const char kRecorder[] =
    "#!/bin/sh\n"
    "line=\"$0\"\n"
    "for a in \"$@\"; do line=\"$line$(printf '\\037')$a\"; done\n"
    "printf '%s\\n' \"$line\" >> \"$QUORVEL_TEST_RECORD\"\n"
    "[ -z \"$QUORVEL_TEST_GATE\" ] || while [ ! -e \"$QUORVEL_TEST_GATE\" ]; do sleep 0.02; done\n"
    "exit \"${QUORVEL_TEST_EXIT:-0}\"\n";

} // namespace

// Both paths are fixed from the working folder at construction, so a later change of folder does
// not move them.
StartRecord::StartRecord()
    : m_record(QDir::current().absoluteFilePath(QStringLiteral("starts.record"))),
      m_gate(QDir::current().absoluteFilePath(QStringLiteral("starts.gate")))
{
    // Removes a record left in the same folder, so that starts() sees only this object's starts.
    QFile::remove(m_record);
    qputenv("QUORVEL_TEST_RECORD", QFile::encodeName(m_record));
}

StartRecord::~StartRecord()
{
    if (m_pathChanged)
        qputenv("PATH", m_path);
    if (m_held) {
        // Held starts end, and later ones are not held.
        release();
        qunsetenv("QUORVEL_TEST_GATE");
        qunsetenv("QUORVEL_TEST_EXIT");
    }
}

void StartRecord::holdStarts(int exitCode)
{
    m_held = true;
    // The gate is removed first, so a leftover gate file cannot let the new starts straight
    // through.
    QFile::remove(m_gate);
    qputenv("QUORVEL_TEST_GATE", QFile::encodeName(m_gate));
    qputenv("QUORVEL_TEST_EXIT", QByteArray::number(exitCode));
}

void StartRecord::release()
{
    QFile gate(m_gate);
    // Creating the gate file, even empty, is all it takes; a failure to create it is not reported.
    gate.open(QIODevice::WriteOnly);
}

bool StartRecord::writeProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
    // The script's length is compared without its terminating null.
    if (!file.open(QIODevice::WriteOnly) || file.write(kRecorder) != qint64(sizeof kRecorder - 1))
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

bool StartRecord::installDesktopHandler(const QString& folder)
{
    const QString dir = QDir(folder).absolutePath();
    if (!writeProgram(dir + QStringLiteral("/xdg-open")))
        return false;
    // Only the first PATH is saved, so repeated calls still restore the original.
    if (!m_pathChanged) {
        m_path = qgetenv("PATH");
        m_pathChanged = true;
    }
    // The rest of the previous PATH is replaced by /usr/bin and /bin, not kept.
    qputenv("PATH", QFile::encodeName(dir) + ":/usr/bin:/bin");
    return true;
}

QList<QStringList> StartRecord::starts() const
{
    QList<QStringList> found;
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            found << QString::fromUtf8(line).split(QChar(0x1f));
    }
    return found;
}

void StartRecord::clear()
{
    QFile::remove(m_record);
}
