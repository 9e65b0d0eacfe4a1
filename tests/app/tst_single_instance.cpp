// Runs the real program under the test's X server, with a port map folder of its own.
#include "platform/windows.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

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

WindowState stateOf(platform::NativeWindow window)
{
    WindowState state;
    Display* display = XOpenDisplay(nullptr);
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

QByteArray logOf(const QString& folder)
{
    QFile file(folder + QStringLiteral("/log/pcv_log.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    PortMapDir m_ports; // the program finds no display, and no real port
    // A silent COM1: the fallback port opens, so no port-failure prompt shows the window.
    PtyPair m_silentCable;
    std::vector<std::unique_ptr<QProcess>> m_programs;

    QProcess* start(const QString& language, const QString& folder)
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
        QVERIFY(m_silentCable.isValid() && m_ports.addPort(1, m_silentCable.slavePath()));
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
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
