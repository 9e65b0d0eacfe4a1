/*
 * Turns text commands from the display into actions on this desktop. One of the two titles brings
 * up the main window, the receiver name launches its list entries or shows a dialog, prefixed
 * commands press browser or volume keys, and any other text opens every list entry of that name.
 * Both slots first switch the locale codec to UTF-8 so that logText gives UTF-8 for the log. Only
 * the newer-family slot prompts: reportEntryOpened runs as each launch's result comes in, while
 * the compatible slot launches silently.
 */
#include "app/main_window.h"

#include "common/log.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
#include "platform/thread.h"
#include "platform/windows.h"
#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/montage_dialog.h"
#include "ui/prompt.h"

#include <QDebug>
#include <QTextCodec>

namespace {

// Log tags: the first marks lines from the newer-family slot and its helpers, the second lines
// from the compatible-family slot.
const char kNewerTag[] = "MainDialog::slot_openProcFromFileName";
const char kCompatibleTag[] = "MainDialog::slot_openProcFromFileNameRa2Ra3";

// The display's own vocabulary: both program titles, the conferencing receiver and the
// browser and volume commands of one firmware line.
const QString kTitleEnglish = QStringLiteral("Quorvel assistant");
const QString kTitleChinese = QStringLiteral("Quorvel助手");
const QString kMontageReceiver = QStringLiteral("Montage Receiver");
const QString kGermanyPrefix = QStringLiteral("Germany#");
const QString kIeHome = QStringLiteral("Germany#IE-home");
const QString kIeBack = QStringLiteral("Germany#IE-back");
const QString kVolumePlus = QStringLiteral("Germany#volume-plus");
const QString kVolumeMinus = QStringLiteral("Germany#volume-minus");

// The browser the commands are meant for: its top-level window class and its program.
const char kBrowserWindowClass[] = "IEFrame";
const QString kBrowserProgram = QStringLiteral("C:/Program Files/Internet Explorer/iexplore.exe");

// Held long enough for the browser to see Alt down with the key.
constexpr int kAltHoldMs = 100;

// Request texts and entry names go into the log as UTF-8.
QByteArray logText(const QString& text)
{
    // This is UTF-8 only because useUtf8ForLocalText has set the locale codec first. Both slots
    // call it before their first log line.
    return text.toLocal8Bit();
}

void useUtf8ForLocalText()
{
    // This sets Qt's codec for the locale, so every later toLocal8Bit anywhere in the process also
    // produces UTF-8, not just these log lines.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

// The log line or the prompt of one list entry opened for the display.
void reportEntryOpened(MainDialog* window, const QString& fileName, int result)
{
    // A result above 32 counts as success and is only logged. A result of 32 or less, for example
    // 2, restores the window with showNormal so the prompt naming the entry can be seen.
    if (result > 32) {
        WriteLog(kNewerTag, 6, "Android try to open: (%s) success .", logText(fileName).constData());
        return;
    }
    window->showNormal();
    ShowPrompt(-2, QStringLiteral("执行 %1 应用失败。 ").arg(fileName),
               QStringLiteral("Excute %1 failed . ").arg(fileName), 0, window);
}

} // namespace

void MainDialog::slot_openProcFromFileName(QString fileName)
{
    useUtf8ForLocalText();
    WriteLog(kNewerTag, 6, "---Android commands to open program: (%s)", logText(fileName).constData());

    // Empty text is never matched against list entries. It restores the window and prompts
    // instead.
    if (fileName.isEmpty()) {
        showNormal();
        ShowPrompt(-2, QStringLiteral("从智能设备接收的指令为空 . "),
                   QStringLiteral("Receive empty commands from smart system . "), 0, this);
        return;
    }

    // The match is exact and case-sensitive, so either title brings up the main window and nothing
    // is launched.
    if (fileName == kTitleEnglish || fileName == kTitleChinese) {
        WriteLog(kNewerTag, 6, "Android try to open: (%s)", logText(fileName).constData());
        slot_showMainDialog();
        return;
    }

    if (fileName == kMontageReceiver) {
        // Every entry carrying the receiver's name is launched without a prompt. Only when there
        // is none is the dialog centred on this window and shown.
        bool found = false;
        for (const AppInfo& app : g_appInfoVector) {
            if (app._fileName == kMontageReceiver) {
                found = true;
                platform::shellExecuteAsync(app._filePath, platform::SW_SHOWNORMAL);
            }
        }
        if (!found) {
            moveToParentCenter(_montageDialog, this);
            _montageDialog->show();
        }
        return;
    }

    // This checks contains, not a prefix, so text with the tag anywhere ends here. Such text that
    // is none of the four commands is logged and dropped, so a list entry whose name contains the
    // tag can never be opened by name.
    if (fileName.contains(kGermanyPrefix)) {
        WriteLog(kNewerTag, 6, "---Android commands on Germany firwmare. ");
        if (fileName == kIeHome) {
            WriteLog(kNewerTag, 6, "---Android commands to open IE-HOME");
            pressBrowserKey(platform::VK_HOME, "success(home)");
        } else if (fileName == kIeBack) {
            WriteLog(kNewerTag, 6, "---Android commands to open IE-BACK");
            pressBrowserKey(platform::VK_LEFT, "success(back)");
        } else if (fileName == kVolumePlus) {
            pressVolumeKey(platform::VK_VOLUME_UP);
        } else if (fileName == kVolumeMinus) {
            pressVolumeKey(platform::VK_VOLUME_DOWN);
        }
        return;
    }

    WriteLog(kNewerTag, 6, "---Android commands to open fileName[QString] : (%s)",
             logText(fileName).constData());
    // Every entry of that name is opened, each with its own result and prompt. A result the
    // desktop's opener has to give comes later, so neither the next entry nor the next
    // request waits for it.
    for (int i = 0; i < g_appInfoVector.size(); ++i) {
        const AppInfo& app = g_appInfoVector.at(i);
        WriteLog(kNewerTag, 6, "---Android commands to open fileName[%d] : (%s)", i,
                 logText(app._fileName).constData());
        if (app._fileName != fileName)
            continue;
        WriteLog(kNewerTag, 6, "g_appInfoVector.at(%d)._fileName(%s)=?=fileName(%s) .", i,
                 logText(app._fileName).constData(), logText(fileName).constData());
        // Each matching entry gets its own callback with fileName captured by value, so two
        // entries with the same name give two separate reports.
        platform::shellExecuteAsync(app._filePath, platform::SW_SHOWNORMAL, this,
                                    [this, fileName](int result) { reportEntryOpened(this, fileName, result); });
    }
}

void MainDialog::pressBrowserKey(unsigned char key, const char* label)
{
    const platform::NativeWindow browser = platform::findTopLevelWindow(kBrowserWindowClass);
    qDebug() << "IE hwnd: " << browser;
    // With no browser window, only home acts, by launching the browser maximized. Back just logs
    // the failure.
    if (browser == 0) {
        if (key == platform::VK_HOME)
            platform::shellExecuteAsync(kBrowserProgram, platform::SW_SHOWMAXIMIZED);
        else
            WriteLog(kNewerTag, 6, "---Find IE hWnd: failed(back)");
        return;
    }
    WriteLog(kNewerTag, 6, "---Find IE hWnd: %s", label);
    // The browser is maximized, then Alt is held down through real input while the key-down is
    // posted with the Alt context flag, so the browser reads Alt+Home or Alt+Left. Alt is released
    // only after kAltHoldMs, and the key-up is posted last.
    platform::postWindowMessage(browser, platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE, 0);
    platform::keybd_event(platform::VK_MENU, 0, 0, 0);
    platform::postWindowMessage(browser, platform::WM_SYSKEYDOWN, key, platform::kKeyContextAlt);
    platform::sleepMs(kAltHoldMs);
    platform::keybd_event(platform::VK_MENU, 0, platform::KEYEVENTF_KEYUP, 0);
    platform::postWindowMessage(browser, platform::WM_SYSKEYUP, key, 0);
}

void MainDialog::pressVolumeKey(unsigned char key)
{
    using namespace platform;
    // A press and a release of the key, sent as an extended key with the scan code mapped from the
    // virtual key. It goes to no particular window.
    keybd_event(key, static_cast<unsigned char>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)),
                KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(key, static_cast<unsigned char>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)),
                KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

// Compatible family: no titles, receiver, prefixed commands or prompts. Empty text is ignored
// silently, and every entry whose name matches exactly is launched.
void MainDialog::slot_openProcFromFileNameRa2Ra3(QString fileName)
{
    useUtf8ForLocalText();
    WriteLog(kCompatibleTag, 6, "---Android commands to open program: (%s)", logText(fileName).constData());
    if (fileName.isEmpty())
        return;
    for (const AppInfo& app : g_appInfoVector) {
        if (app._fileName == fileName)
            platform::shellExecuteAsync(app._filePath, platform::SW_SHOWNORMAL);
    }
}
