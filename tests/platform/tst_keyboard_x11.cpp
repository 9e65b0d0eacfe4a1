/*
 * Drives the platform keyboard functions against a live X server. A shown, focused KeyCatcher
 * records the Qt keys it receives, so a synthetic Page Up can be traced to the window. A
 * data-driven test checks the scan codes that MapVirtualKeyW gives for the virtual keys in use.
 */
#include "platform/keyboard.h"

#include <QKeyEvent>
#include <QWidget>
#include <QtTest>

namespace {

class KeyCatcher : public QWidget
{
public:
    QList<int> pressed;
    QList<int> released;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed << event->key(); }
    // Auto-repeat releases are skipped, so one synthetic press and release leave exactly one entry
    // in each list.
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat())
            released << event->key();
    }
};

} // namespace

// The desktop backend against a real X server: what it presses arrives in the focused window.
class TestKeyboardX11 : public QObject
{
    Q_OBJECT

private slots:
    void focusedWindowReceivesPageUp()
    {
        // Under any other platform plugin there is no X server for the keys to reach, so the test
        // is skipped rather than failed.
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X server (run under xvfb-run)");
        KeyCatcher window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        using namespace platform;
        keybd_event(VK_PRIOR, 0, 0, 0);
        keybd_event(VK_PRIOR, 0, KEYEVENTF_KEYUP, 0);
        // QTRY_COMPARE polls until the release arrives. The release comes after the press, so once
        // it is there the press list can be compared at once.
        QTRY_COMPARE(window.released, QList<int>{Qt::Key_PageUp});
        QCOMPARE(window.pressed, QList<int>{Qt::Key_PageUp});
    }

    void scanCodesOfTheKeysInUse_data()
    {
        QTest::addColumn<unsigned>("virtualKey");
        QTest::addColumn<unsigned>("scanCode");
        using namespace platform;
        QTest::newRow("Page Up") << unsigned(VK_PRIOR) << 0x49u;
        QTest::newRow("Page Down") << unsigned(VK_NEXT) << 0x51u;
        QTest::newRow("Ctrl") << unsigned(VK_CONTROL) << 0x1Du;
        QTest::newRow("Alt") << unsigned(VK_MENU) << 0x38u;
        QTest::newRow("minus") << unsigned(VK_OEM_MINUS) << 0x0Cu;
        QTest::newRow("plus") << unsigned(VK_OEM_PLUS) << 0x0Du;
        QTest::newRow("volume up") << unsigned(VK_VOLUME_UP) << 0x30u;
        QTest::newRow("volume down") << unsigned(VK_VOLUME_DOWN) << 0x2Eu;
        // A virtual key with no entry in the table maps to scan code 0.
        QTest::newRow("unknown key") << 0xFFu << 0u;
    }

    void scanCodesOfTheKeysInUse()
    {
        QFETCH(unsigned, virtualKey);
        QFETCH(unsigned, scanCode);
        QCOMPARE(platform::MapVirtualKeyW(virtualKey, platform::MAPVK_VK_TO_VSC), scanCode);
        // Mapping type 1 must give 0 for every key in the table, known keys included.
        QCOMPARE(platform::MapVirtualKeyW(virtualKey, 1), 0u);
    }
};

QTEST_MAIN(TestKeyboardX11)
#include "tst_keyboard_x11.moc"
