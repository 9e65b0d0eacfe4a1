#pragma once

#include "app/app_globals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

// The resource tree, and a per-user data folder inside the test's own working directory.
inline void prepareUiTestEnvironment()
{
    Q_INIT_RESOURCE(resources);
    qputenv("XDG_DATA_HOME", QDir::current().filePath(QStringLiteral("data")).toLocal8Bit());
}

// Sets the interface language as main would: the globals and the data folder's name.
inline void useLanguage(bool chinese)
{
    g_isChineseUi = chinese;
    g_appTitle = chinese ? QStringLiteral("Quorvel助手") : QStringLiteral("Quorvel assistant");
    QApplication::setApplicationName(g_appTitle);
}

inline QString recordsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/Records.ini");
}

inline void writeRecords(const QByteArray& content)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QFile file(recordsPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

inline QByteArray readRecords()
{
    QFile file(recordsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
