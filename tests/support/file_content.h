#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// The bytes of the file at name; empty when it can't be read (or is not there yet).
inline QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes bytes the whole content of the file at name; false when it can't be written.
inline bool writeContent(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Dates the last change of the file at name back by seconds, as if left there that long ago.
inline bool setChangedAgo(const QString& name, int seconds)
{
    QFile file(name);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                               QFileDevice::FileModificationTime);
}

// The mode bits of what is at path, -1 when nothing is.
inline int modeOf(const QString& path)
{
    struct stat info{};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
