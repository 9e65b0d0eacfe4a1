#pragma once
// Header only: for tests that link the UI library.

#include "ui/app_globals.h"

#include <QApplication>
#include <QDir>
#include <QList>
#include <QTest>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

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

// A widget of the window by its object name (generated form classes stay in their library).
template <typename T = QWidget>
T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (found == nullptr)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The visible top-level windows of one kind (prompts, about dialogs, ...).
template <typename T>
QList<T*> visibleTopLevels()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(w); window != nullptr && window->isVisible())
            found << window;
    }
    return found;
}

// Rows "English" and "Chinese" of a dialog's texts: the language, the program title and
// the OK button's text.
inline void addLanguageRows()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ok");
    QTest::newRow("English") << false << "Quorvel assistant" << "OK";
    QTest::newRow("Chinese") << true << "Quorvel助手" << "确定";
}
