#include "ui/app_globals.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/config.h"
#include "common/log.h"
#include "common/work_thread.h"
#include "link/display_protocol.h"
#include "platform/file_size_limit.h"
#include "platform/program_start.h"
#include "platform/windows.h"
#include "ui/font_scale_ratio.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QLockFile>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTextCodec>

#include <cstdio>

namespace {

constexpr unsigned kShowMainWindowMessage = 1028; // WM_USER + 4
// How long a start that lost the race waits for the winner's window, which comes once the
// winner has built its main window.
constexpr int kInstanceWindowWaitMs = 20000;

// A start that can't run as the instance says why, to standard error and the log, and ends.
int EndStartWith(const QString& reason)
{
    const QByteArray text = reason.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    WriteLog("main", 3, "%s\n", text.constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // What the user opens gets the environment the user started the program with, before the
    // program switches anything for itself.
    platform::keepStartEnvironment();
    // An ignored SIGCHLD, as a start may leave it, would have the opener reaped unread.
    platform::setChildSignalToDefault();
    Q_INIT_RESOURCE(resources);
    // Before the first line of the log: a size limit fails the write, never ends the program.
    platform::failWritesPastFileSizeLimit();
    SwitchOffGlIntegration();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);

    if (QLocale().language() == QLocale::Chinese) {
        g_isChineseUi = true;
        g_appTitle = QStringLiteral("Quorvel助手");
        WriteLog("main", 6, "Target System Language: Chinese\n");
        qDebug() << "Target System Language: Chinese";
    } else {
        g_isChineseUi = false;
        g_appTitle = QStringLiteral("Quorvel assistant");
        WriteLog("main", 6, "Default Language : English \n");
        qDebug() << "Default Language : English";
    }
    qDebug() << "Application: " << g_appTitle;
    // The per-user data folder, and with it the list file, is named after the title.
    QApplication::setApplicationName(g_appTitle);

    QString fontFamily;
    if (InstallApplicationFont(&fontFamily))
        qDebug() << "fontName:" << fontFamily;

    g_fontScaleRatio = MeasureFontScaleRatio();
    WriteLog("main", 6, "[System font scales ratios (%f)]\n", g_fontScaleRatio);
    qDebug() << "[System font scales ratios: " << g_fontScaleRatio << "]";

    SetVersionText(__DATE__);

    qDebug() << "Get Application Name --->" << QApplication::applicationName();
    // Two starts at the same moment both find no window: the lock lets one of them run.
    const QString lockPath = InstanceLockPath(g_appTitle);
    if (lockPath.isEmpty()) {
        static const char kNoLock[] =
            "No folder of the user's own for the instance lock: two starts at the same "
            "moment may both run.";
        std::fprintf(stderr, "Warning: %s\n", kNoLock);
        WriteLog("main", 3, "%s\n", kNoLock);
    }
    QLockFile instanceLock(lockPath);
    // Runs before the lock's own destructor, which would remove its file unguarded, and after
    // the main window's, which writes the list a last time.
    const auto releaseLock = qScopeGuard([&] { ReleaseInstanceLock(&instanceLock, lockPath); });
    platform::NativeWindow running = 0;
    const InstanceSearch instance =
        FindRunningInstance(&instanceLock, lockPath, g_appTitle, kInstanceWindowWaitMs, &running);
    qDebug() << "[window hwnd---->" << reinterpret_cast<void*>(running) << "]";
    switch (instance) {
    case InstanceSearch::Running:
        qDebug() << "An instance is running";
        platform::sendWindowMessage(running, kShowMainWindowMessage, 0, 0);
        return 0;
    case InstanceSearch::ThisInstance:
        break;
    case InstanceSearch::HeldNoWindow:
        return EndStartWith(InstanceLockHeldText(lockPath));
    case InstanceSearch::LockBlocked:
        return EndStartWith(InstanceLockBlockedText(lockPath));
    case InstanceSearch::GuardBlocked:
        return EndStartWith(InstanceLockGuardBlockedText(lockPath));
    case InstanceSearch::LockUnreadable:
        return EndStartWith(InstanceLockUnreadableText(lockPath));
    }

    MainDialog dialog;
    qDebug() << "MainDialog Title: " << dialog.windowTitle();

    ReadConfig();

    unsigned threadId = 0;
    if (CreateWorkThread(&threadId, distinguish_device, nullptr) == 0)
        WriteLog("main", 3, "   create distinguish_device success");
    else
        WriteLog("main", 3, "   create distinguish_device failed");

    ShowMainWindowAtStart(&dialog, QSystemTrayIcon::isSystemTrayAvailable());
    return app.exec();
}
