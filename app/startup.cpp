#include "app/startup.h"

#include "app/main_window.h"
#include "common/log.h"
#include "platform/windows.h"
#include "ui/app_globals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void TrimSpaces(char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    char* first = text;
    while (*first != '\0' && isBlank(*first))
        ++first;
    if (*first == '\0') {
        text[0] = '\0';
        return;
    }
    char* last = first + std::strlen(first) - 1;
    while (isBlank(*last))
        --last;
    const size_t length = size_t(last - first) + 1;
    std::memmove(text, first, length);
    text[length] = '\0';
}

void ParseBuildDate(const char* date, int& year, int& month, int& day)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    year = month = day = 0;
    const size_t n = std::strlen(date);
    if (n < 4)
        return;
    year = std::atoi(date + n - 4) - 2000;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(date, kMonths[i], 3) == 0)
            month = i + 1;
    }
    if (n <= 7)
        return;
    char dayText[32] = {};
    const size_t count = n - 7 < sizeof dayText - 1 ? n - 7 : sizeof dayText - 1;
    std::memcpy(dayText, date + 3, count);
    TrimSpaces(dayText);
    day = std::atoi(dayText);
}

void SetVersionText(const char* buildDate)
{
    std::memset(g_versionText, 0, sizeof g_versionText);
    char date[32] = {};
    std::snprintf(date, sizeof date, "%s", buildDate);
    int year = 0, month = 0, day = 0;
    ParseBuildDate(date, year, month, day);
    std::snprintf(g_versionText, sizeof g_versionText, "2.%02d.%02d.%02d-D", year, month, day);
}

bool InstallApplicationFont(QString* family)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Resource/Helvetica.ttf"));
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    QFont font(families.at(0));
    font.setPixelSize(9);
    QApplication::setFont(font);
    *family = families.at(0);
    return true;
}

void SwitchOffGlIntegration()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void ShowMainWindowAtStart(MainDialog* window, bool trayAvailable)
{
    if (trayAvailable) {
        window->showMinimized();
        window->hide();
        return;
    }
    static const char kWarning[] =
        "No system tray is available: the main window stays shown. Hidden, it can be "
        "brought back by starting the program again.";
    std::fprintf(stderr, "Warning: %s\n", kWarning);
    WriteLog("main", 3, "%s\n", kWarning);
    window->slot_showMainDialog();
}

QString InstanceLockPath(const QString& title)
{
    // The window search sees one X display, so that is what an instance owns; ":0" and
    // ":0.0" are the same display.
    QString display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("%1 on %2.lock").arg(title, display));
}

int FindRunningInstance(QLockFile* lock, const QString& title, int waitMs,
                        platform::NativeWindow* running)
{
    // Only a dead holder makes a lock stale: the instance holds it for as long as it runs.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        *running = platform::findTopLevelWindow(platform::kTopLevelWindowClass, title);
        if (*running != 0)
            return 1;
        if (locked || lock->error() != QLockFile::LockFailedError)
            return 0;
        if (waited.elapsed() >= waitMs)
            return -1;
        QThread::msleep(100);
        locked = lock->tryLock(0);
    }
}
