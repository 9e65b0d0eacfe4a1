#include "tests/support/start_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One write per start, so that starts running side by side do not mix their lines.
const char kRecorder[] =
    "#!/bin/sh\n"
    "line=\"$0\"\n"
    "for a in \"$@\"; do line=\"$line$(printf '\\037')$a\"; done\n"
    "printf '%s\\n' \"$line\" >> \"$QUORVEL_TEST_RECORD\"\n";

} // namespace

StartRecord::StartRecord() : m_record(QDir::current().absoluteFilePath(QStringLiteral("starts.record")))
{
    QFile::remove(m_record);
    qputenv("QUORVEL_TEST_RECORD", QFile::encodeName(m_record));
}

StartRecord::~StartRecord()
{
    if (m_pathChanged)
        qputenv("PATH", m_path);
}

bool StartRecord::writeProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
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
    if (!m_pathChanged) {
        m_path = qgetenv("PATH");
        m_pathChanged = true;
    }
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
