/*
 * Tests the main dialog's browser requests on a real X server. A helper opens its own connection,
 * creates an unmapped top-level window of the browser's class, and watches the state requests sent
 * for it and the key events delivered to it. With the window present, each request must first ask
 * for maximising, then deliver a key press with Alt held and a release without it. Meanwhile the
 * recorder sees one key held for at least 100 ms and nothing is started. With the window destroyed
 * first, the home request starts the browser program found below the working folder and the back
 * request only logs.
 */
#include "app/main_window.h"
#include "tests/support/keyboard_recorder.h"
#include "tests/support/log_capture.h"
#include "tests/support/start_record.h"
#include "tests/support/widget_test_env.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Category whose log messages the cases compare; earlier messages under it are skipped with mid().
const char kTag[] = "MainDialog::slot_openProcFromFileName";

// What a window of the browser's class saw, and what the window manager was asked for it.
struct Seen {
    bool maximiseAsked = false;
    // Keysyms are taken at index 0 of the event, so the value does not change with the modifiers
    // held; zero means not seen yet.
    int pressKey = 0;
    unsigned pressState = 0;
    int releaseKey = 0;
    unsigned releaseState = 0;
    // Event kinds in arrival order, so a case can check that maximising was asked before the key
    // came.
    QStringList order;
};

// A top-level window of class "IEFrame" on a connection of the test's own, never mapped;
// the root's structure notifications stand in for the window manager's view.
class BrowserWindow
{
public:
    // If no display can be opened, the window id stays zero and isValid reports false.
    BrowserWindow() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display == nullptr)
            return;
        const Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 0, 0, 100, 100, 0, 0, 0);
        XClassHint hint{const_cast<char*>("iexplore"), const_cast<char*>("IEFrame")};
        XSetClassHint(m_display, m_window, &hint);
        XStoreName(m_display, m_window, "Home page - Browser");
        // State requests for a window are sent to the root with the substructure masks, so
        // selecting SubstructureNotify on the root lets this connection see them as a window
        // manager would.
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask);
        XSelectInput(m_display, root, SubstructureNotifyMask);
        // Round trip, so the window, its class and both selections exist on the server before the
        // dialog looks for them.
        XSync(m_display, False);
    }
    ~BrowserWindow()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    bool isValid() const { return m_window != 0; }

    void destroy()
    {
        // The connection stays open and only the window goes; the sync makes the destruction reach
        // the server before the dialog searches.
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    // Everything that arrived for the window until its key came back up.
    Seen collect(int timeoutMs)
    {
        Seen seen;
        // Atoms of the extended window manager state, matched against the request's data below.
        const Atom state = XInternAtom(m_display, "_NET_WM_STATE", False);
        const Atom vert = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        const Atom horz = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        QElapsedTimer timer;
        timer.start();
        // Ends at the first release or at the timeout; without a release, releaseKey stays zero
        // and the fields gathered so far are returned.
        while (seen.releaseKey == 0 && timer.elapsed() < timeoutMs) {
            // Polls without blocking and lets the Qt event loop run between looks, so timed work
            // of the dialog can go on while waiting.
            if (XPending(m_display) == 0) {
                QTest::qWait(10);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.window == m_window
                && event.xclient.message_type == state) {
                // Action 1 adds states; the first and second properties must be the vertical and
                // the horizontal maximised atoms, in that order. A later request overwrites the
                // flag.
                seen.maximiseAsked = event.xclient.data.l[0] == 1 && Atom(event.xclient.data.l[1]) == vert
                                     && Atom(event.xclient.data.l[2]) == horz;
                seen.order << "maximise";
            } else if (event.type == KeyPress && event.xkey.window == m_window) {
                seen.pressKey = int(XLookupKeysym(&event.xkey, 0));
                seen.pressState = event.xkey.state;
                seen.order << "press";
            } else if (event.type == KeyRelease && event.xkey.window == m_window) {
                seen.releaseKey = int(XLookupKeysym(&event.xkey, 0));
                seen.releaseState = event.xkey.state;
                seen.order << "release";
            }
        }
        return seen;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

// Builds an expected recorder event from a key and flags, with the other two members zero.
KeyboardRecorder::Event key(unsigned char vk, unsigned long flags)
{
    return {vk, 0, flags, 0};
}

} // namespace

// The browser commands against a real X server. No other window of class "IEFrame" may
// exist on the display while this runs.
class TestBrowserCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The helper opens the same X server the dialog runs on, so any other platform cannot be
        // tested.
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X server (run under xvfb-run)");
        prepareUiTestEnvironment();
        useLanguage(false);
    }

    void browserWindowIsMaximisedAndGetsTheKeyWithAlt_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("keySym");
        QTest::addColumn<QString>("label");
        // Request text, the keysym expected on the window, and the label the last log line must
        // end with.
        QTest::newRow("home") << "Germany#IE-home" << int(XK_Home) << "success(home)";
        QTest::newRow("back") << "Germany#IE-back" << int(XK_Left) << "success(back)";
    }
    void browserWindowIsMaximisedAndGetsTheKeyWithAlt()
    {
        QFETCH(QString, request);
        QFETCH(int, keySym);
        QFETCH(QString, label);
        BrowserWindow browser;
        QVERIFY(browser.isValid());
        // Records programs started, so the case can check that none was.
        StartRecord starts;
        // Alt is recorded, not pressed: other programs share this display.
        KeyboardRecorder keyboard;
        MainDialog window;
        LogCapture log;

        // The key and the maximise request are then gathered from the helper's connection for up
        // to 10 s.
        window.slot_openProcFromFileName(request);

        const Seen seen = browser.collect(10000);
        QCOMPARE(seen.order, (QStringList{"maximise", "press", "release"}));
        QVERIFY(seen.maximiseAsked);
        QCOMPARE(seen.pressKey, keySym);
        QVERIFY(seen.pressState & Mod1Mask);
        QCOMPARE(seen.releaseKey, keySym);
        QCOMPARE(seen.releaseState & Mod1Mask, 0u); // Alt is up again by then
        QCOMPARE(keyboard.events(), (QVector<KeyboardRecorder::Event>{key(0x12, 0), key(0x12, 2)}));
        // Timestamps are in milliseconds; 99 leaves room for rounding of the 100 ms hold.
        QVERIFY(keyboard.events()[1].atMs - keyboard.events()[0].atMs >= 99); // held for 100 ms
        // The first three messages of the tag are skipped; only the result line after them is
        // compared.
        QCOMPARE(log.messages(kTag).mid(3), QStringList{QStringLiteral("---Find IE hWnd: ") + label});
        // Waits a little, so a start launched late would still show in the record before the
        // check.
        QTest::qWait(200);
        QVERIFY(starts.starts().isEmpty());
    }

    void withoutBrowserWindow_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("lastLog");
        QTest::newRow("home starts the browser") << "Germany#IE-home" << true
                                                 << QStringList{"---Android commands to open IE-HOME"};
        QTest::newRow("back only logs") << "Germany#IE-back" << false
                                        << QStringList{"---Android commands to open IE-BACK",
                                                       "---Find IE hWnd: failed(back)"};
    }
    void withoutBrowserWindow()
    {
        QFETCH(QString, request);
        QFETCH(bool, started);
        QFETCH(QStringList, lastLog);
        BrowserWindow gone;
        // Destroyed before the dialog exists, so its search finds no window of the class.
        gone.destroy();
        StartRecord starts;
        // The browser's path names no absolute place here, so it is looked for below the
        // working folder.
        const QString program = QDir::current().absoluteFilePath("C:/Program Files/Internet Explorer/iexplore.exe");
        // A recording program at that path, so a start of it shows up in the record.
        QVERIFY(starts.writeProgram(program));
        KeyboardRecorder keyboard;
        MainDialog window;
        LogCapture log;

        window.slot_openProcFromFileName(request);

        // Waits up to 15 s for the one expected start; the 300 ms after it let a second start or a
        // late key show.
        if (started)
            QTRY_COMPARE_WITH_TIMEOUT(starts.starts(), QList<QStringList>{QStringList{program}}, 15000);
        QTest::qWait(300);
        QCOMPARE(starts.starts().size(), started ? 1 : 0);
        QVERIFY(keyboard.events().isEmpty());
        // The first two messages are skipped; the rest must equal the row's lines exactly, so the
        // home request logs nothing after its command line.
        QCOMPARE(log.messages(kTag).mid(2), lastLog);
    }
};

QTEST_MAIN(TestBrowserCommands)
#include "tst_browser_commands.moc"
