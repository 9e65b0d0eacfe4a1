// On the test command's X server: the error trap that lookups of other clients' windows go
// through, with a window gone under a look, and the tests' map watch reading the server's events.
#include "platform/x11_error_trap.h"
#include "tests/app/map_watch.h"

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int s_errorsSeen = 0;

int countError(Display*, XErrorEvent*)
{
    ++s_errorsSeen;
    return 0;
}

// A window of another connection, destroyed: its id names nothing any more.
Window goneWindow(Display* other)
{
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other, window);
    XSync(other, False);
    return window;
}

} // namespace

class TestXHelpers : public QObject
{
    Q_OBJECT

    Display* m_other = nullptr; // stands for the program whose windows go
    Display* m_test = nullptr;  // the test's own looks

private slots:
    void initTestCase()
    {
        m_other = XOpenDisplay(nullptr);
        m_test = XOpenDisplay(nullptr);
        QVERIFY(m_other != nullptr && m_test != nullptr);
    }

    void cleanupTestCase()
    {
        for (Display* display : {m_other, m_test}) {
            if (display != nullptr)
                XCloseDisplay(display);
        }
    }

    // Without the trap each of these ends the process. The handler before the trap is back
    // after it, and the errors of the trap's requests, also those without a reply, never
    // reach it.
    void requestOnAWindowGoneFailsInsideTheTrap_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("hasReply");
        QTest::newRow("name") << "name" << true;
        QTest::newRow("class") << "class" << true;
        QTest::newRow("attributes") << "attributes" << true;
        QTest::newRow("map, no reply") << "map" << false;
    }
    void requestOnAWindowGoneFailsInsideTheTrap()
    {
        QFETCH(QString, request);
        QFETCH(bool, hasReply);
        const Window window = goneWindow(m_other);
        s_errorsSeen = 0;
        const XErrorHandler before = XSetErrorHandler(countError);
        Status answered = 0;
        {
            platform::X11ErrorTrap trap(m_test);
            char* name = nullptr;
            XClassHint hint{nullptr, nullptr};
            XWindowAttributes attributes;
            if (request == QLatin1String("name"))
                answered = XFetchName(m_test, window, &name);
            else if (request == QLatin1String("class"))
                answered = XGetClassHint(m_test, window, &hint);
            else if (request == QLatin1String("attributes"))
                answered = XGetWindowAttributes(m_test, window, &attributes);
            else
                XMapWindow(m_test, window);
        }
        const int seenInTheTrap = s_errorsSeen;
        char* name = nullptr;
        const Status answeredAfter = XFetchName(m_test, window, &name);
        XSetErrorHandler(before);
        if (hasReply)
            QCOMPARE(answered, 0);
        QCOMPARE(seenInTheTrap, 0);
        QCOMPARE(answeredAfter, 0);
        QCOMPARE(s_errorsSeen, 1);
    }

    // Only an unmap after a map counts: a window not yet mapped is not viewable either, and
    // a client's sent unmap notice is not the server's word.
    void mapWatchSeesAnUnmapAfterAMap()
    {
        MapWatch watch(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        QVERIFY(watch.isValid());
        const Window root = DefaultRootWindow(m_other);
        const Window window = XCreateSimpleWindow(m_other, root, 0, 0, 10, 10, 0, 0, 0);
        XSync(m_other, False);
        QVERIFY(!watch.hiddenAfterShown(window));

        XMapWindow(m_other, window);
        XSync(m_other, False);
        QVERIFY(!watch.hiddenAfterShown(window));

        XEvent notice{};
        notice.xunmap.type = UnmapNotify;
        notice.xunmap.event = root;
        notice.xunmap.window = window;
        XSendEvent(m_other, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &notice);
        XSync(m_other, False);
        QVERIFY(!watch.hiddenAfterShown(window));

        XUnmapWindow(m_other, window);
        XSync(m_other, False);
        QVERIFY(watch.hiddenAfterShown(window));

        XMapWindow(m_other, window); // shown again: no longer hidden
        XSync(m_other, False);
        QVERIFY(!watch.hiddenAfterShown(window));
        XDestroyWindow(m_other, window);
        XSync(m_other, False);
    }
};

QTEST_GUILESS_MAIN(TestXHelpers)
#include "tst_x_helpers.moc"
