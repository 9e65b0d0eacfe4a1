// Runs the real program on X servers of the test's own, with a port map folder of its own.
#include "platform/windows.h"
#include "tests/app/private_x_server.h"
#include "tests/support/port_map_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <X11/Xlib.h>

#include <memory>

namespace {

struct WindowState {
    bool viewable = false;
    QSize size;
};

WindowState stateOf(platform::NativeWindow window, const QString& on = QString())
{
    WindowState state;
    Display* display = XOpenDisplay(on.isEmpty() ? nullptr : on.toLocal8Bit().constData());
    if (display == nullptr)
        return state;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        state.viewable = attributes.map_state == IsViewable;
        state.size = QSize(attributes.width, attributes.height);
    }
    XCloseDisplay(display);
    return state;
}

platform::NativeWindow waitForWindow(const QString& title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (auto w = platform::findTopLevelWindow(platform::kTopLevelWindowClass, title))
            return w;
        QTest::qWait(100);
    }
    return 0;
}

QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray logOf(const QString& folder)
{
    return contentOf(folder + QStringLiteral("/log/pcv_log.txt"));
}

// The shared objects a running process has mapped.
QByteArray mapsOf(const QProcess* process)
{
    return contentOf(QStringLiteral("/proc/%1/maps").arg(process->processId()));
}

// Finds a top-level window on another server than the one the platform layer talks to.
Window findWindowOn(const QString& on, const QString& title)
{
    Display* display = XOpenDisplay(on.toLocal8Bit().constData());
    if (display == nullptr)
        return 0;
    Window found = 0, root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr) {
                if (QString::fromUtf8(name) == title)
                    found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    PortMapDir m_ports; // empty: the program finds no display, and no real port
    PrivateXServer m_server; // with a tray host, so that a started program hides there
    std::vector<std::unique_ptr<QProcess>> m_programs;

    QProcess* start(const QString& language, const QString& folder,
                    const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QDir().mkpath(folder + QStringLiteral("/log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LANG"), language);
        env.insert(QStringLiteral("QUORVEL_SERIAL_DIR"), m_ports.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), QDir::current().filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        env.insert(QStringLiteral("DISPLAY"), m_server.display());
        env.insert(extra);
        m_programs.push_back(std::make_unique<QProcess>());
        QProcess* program = m_programs.back().get();
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(folder);
        program->setStandardOutputFile(folder + QStringLiteral("/output.txt"));
        program->setStandardErrorFile(folder + QStringLiteral("/errors.txt"));
        program->start(QStringLiteral(QUORVEL_ASSISTANT_PATH), QStringList());
        return program;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ports.isValid());
        QVERIFY(m_server.isValid());
        QVERIFY(m_server.startTrayHost());
        // The platform layer opens its connection once, on the server named here.
        qputenv("DISPLAY", m_server.display().toLocal8Bit());
    }

    void cleanupTestCase()
    {
        for (auto& program : m_programs) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    void secondStartShowsTheFirstAndEnds()
    {
        const QString here = QDir::currentPath();
        QProcess* first = start(QStringLiteral("en_US.UTF-8"), here + QStringLiteral("/first"));
        QVERIFY(first->waitForStarted(10000));
        const platform::NativeWindow window = waitForWindow(QStringLiteral("Quorvel assistant"), 30000);
        QVERIFY2(window != 0, "the first instance's main window never appeared");
        // After start only the tray icon shows.
        QTRY_VERIFY_WITH_TIMEOUT(!stateOf(window).viewable, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(here + "/first").contains("create distinguish_device"), 10000);

        QProcess* second = start(QStringLiteral("en_US.UTF-8"), here + QStringLiteral("/second"));
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(stateOf(window).viewable, 10000);
        QCOMPARE(stateOf(window).size, QSize(735, 840));
        QCOMPARE(first->state(), QProcess::Running);

        // The second start wrote its language and ratio lines, and nothing of the link.
        const QList<QByteArray> lines = logOf(here + "/second").split('\n');
        QVERIFY(logOf(here + "/second").contains("Default Language : English"));
        for (const QByteArray& line : lines)
            QVERIFY2(line.isEmpty() || (line.startsWith("[") && line.contains("][main()]")),
                     line.constData());
        QVERIFY(!logOf(here + "/second").contains("distinguish_device"));
    }

    void otherLanguageRunsAsItsOwnInstance()
    {
        const QString here = QDir::currentPath();
        QProcess* chinese = start(QStringLiteral("zh_CN.UTF-8"), here + QStringLiteral("/chinese"));
        QVERIFY(chinese->waitForStarted(10000));
        QVERIFY2(waitForWindow(QStringLiteral("Quorvel助手"), 30000) != 0,
                 "the Chinese instance's main window never appeared");
        QTest::qWait(500);
        QCOMPARE(chinese->state(), QProcess::Running);
        QVERIFY(logOf(here + "/chinese").contains("Target System Language: Chinese"));
        QVERIFY(QFile::exists(QDir::current().filePath(QStringLiteral("data/Quorvel助手/Records.ini"))));
    }

    // What the program finds on the desktop at start decides how it shows itself and
    // what it loads; each row has a fresh server of its own.
    void startFitsTheDesktop_data()
    {
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<QString>("glIntegration"); // empty: not set
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("glLoaded");
        QTest::newRow("no tray host: window shown, with a warning") << false << "" << true << false;
        QTest::newRow("tray host: only the icon, no GL stack") << true << "" << false << false;
        QTest::newRow("the user's GL integration is kept") << true << "xcb_glx" << false << true;
    }
    void startFitsTheDesktop()
    {
        QFETCH(bool, trayHost);
        QFETCH(QString, glIntegration);
        QFETCH(bool, windowShown);
        QFETCH(bool, glLoaded);
        PrivateXServer desktop;
        QVERIFY(desktop.isValid());
        if (trayHost)
            QVERIFY(desktop.startTrayHost());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DISPLAY"), desktop.display());
        if (!glIntegration.isEmpty())
            extra.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), glIntegration);
        const QString folder = QDir::current().filePath(
            QStringLiteral("row-%1").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QProcess* program = start(QStringLiteral("en_US.UTF-8"), folder, extra);
        QVERIFY(program->waitForStarted(10000));

        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findWindowOn(desktop.display(), QStringLiteral("Quorvel assistant"))) != 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(folder).contains("create distinguish_device"), 10000);
        const QByteArray warning("No system tray is available");
        if (windowShown) {
            QTRY_VERIFY_WITH_TIMEOUT(stateOf(window, desktop.display()).viewable, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(contentOf(folder + QStringLiteral("/errors.txt")).contains(warning), 10000);
            QVERIFY(logOf(folder).contains(warning));
        } else {
            QTest::qWait(1000);
            QVERIFY(!stateOf(window, desktop.display()).viewable);
            QVERIFY(!contentOf(folder + QStringLiteral("/errors.txt")).contains(warning));
        }
        QCOMPARE(mapsOf(program).contains("xcbglintegrations/"), glLoaded);
        program->kill();
        program->waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
