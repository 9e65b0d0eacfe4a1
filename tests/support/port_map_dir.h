#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A port map folder of the test's own: entries COM<n> are symbolic links to pseudo-terminal
// slaves (or to nothing, for a port that fails to open). QUORVEL_SERIAL_DIR names the
// folder for the object's life and gets its previous value back afterwards, so nothing
// run under it can reach the machine's real serial ports.
class PortMapDir
{
public:
    PortMapDir();
    ~PortMapDir();
    PortMapDir(const PortMapDir&) = delete;
    PortMapDir& operator=(const PortMapDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    // COM<number> -> target; false when the entry could not be made.
    bool addPort(int number, const QString& target);
    bool removePort(int number);

private:
    QTemporaryDir m_dir;
    bool m_hadPrevious = false;
    QByteArray m_previous;
};
