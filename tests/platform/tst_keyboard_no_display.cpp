/*
 * Checks that, with DISPLAY unset, sending keys through the platform's keybd_event logs one
 * explanatory message and does nothing more.
 */
#include "platform/keyboard.h"
#include "tests/support/log_capture.h"

#include <QtTest>

// Without a desktop the default backend says so once and presses nothing.
class TestKeyboardNoDisplay : public QObject
{
    Q_OBJECT

private slots:
    void logsOnceAndDoesNothing()
    {
        qunsetenv("DISPLAY");
        LogCapture log;
        using namespace platform;
        for (int i = 0; i < 3; ++i) {
            keybd_event(VK_PRIOR, 0, 0, 0);
            keybd_event(VK_PRIOR, 0, KEYEVENTF_KEYUP, 0);
        }
        // Three press and release pairs make six calls, yet the captured log must hold the message
        // exactly once.
        QCOMPARE(log.messages("keybd_event"),
                 QStringList{"no X display with the XTest extension: keys are not pressed"});
    }
};

QTEST_GUILESS_MAIN(TestKeyboardNoDisplay)
#include "tst_keyboard_no_display.moc"
