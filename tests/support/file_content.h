#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes of the file at name; empty when it can't be read (or is not there yet).
inline QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
