// Peak resident memory of the real program on the X display of the environment, with a
// newer-family display peer on a pseudo-terminal of its own (never a real port): the
// program is started, its main window shown, the link brought up, and after `seconds` its
// peak resident set (VmHWM) is read. It runs once as the program starts by itself and
// once with the GL integration the X11 platform would otherwise pick (xcb_glx), for
// comparison.
// Run by hand, on an X display without a running instance of the program:
//   build/bench/bench_peak_memory [seconds]

#include "platform/windows.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kShowMainWindowMessage = 1028;

// A "Vm..." value of /proc/<pid>/status in kB, or -1.
long statusKb(qint64 pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Peak and current resident memory in kB, or false when the program did not come up.
bool measure(const QString& glIntegration, int seconds, long* peakKb, long* nowKb)
{
    PtyPair pty;
    PortMapDir ports;
    QTemporaryDir home;
    if (!ports.addPort(1, pty.slavePath()) || !home.isValid()) {
        std::fprintf(stderr, "could not make the port map\n");
        return false;
    }
    DisplayPeer display(pty.masterFd());
    display.answer(0x93, Reply::ack());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    if (!glIntegration.isEmpty())
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), glIntegration);
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("QUORVEL_SERIAL_DIR"), ports.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(QUORVEL_ASSISTANT_PATH), QStringList());
    if (!program.waitForStarted(10000))
        return false;

    platform::NativeWindow window = 0;
    for (int i = 0; i < 300 && window == 0 && program.state() == QProcess::Running; ++i) {
        QThread::msleep(100);
        window = platform::findTopLevelWindow(platform::kTopLevelWindowClass,
                                              QStringLiteral("Quorvel assistant"));
    }
    const bool linked = display.waitForFrame(DisplayPeer::newer(0x93), 30000);
    if (window != 0)
        platform::sendWindowMessage(window, kShowMainWindowMessage, 0, 0);
    QThread::msleep(unsigned(seconds) * 1000);
    *peakKb = statusKb(program.processId(), "VmHWM:");
    *nowKb = statusKb(program.processId(), "VmRSS:");
    program.kill();
    program.waitForFinished(5000);
    if (window == 0 || !linked) {
        std::fprintf(stderr, "the program %s\n",
                     window == 0 ? "showed no window (is another instance running?)"
                                 : "never probed the display");
        return false;
    }
    return *peakKb > 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display (DISPLAY)\n");
        return 1;
    }
    long peak = 0, now = 0, glPeak = 0, glNow = 0;
    if (!measure(QString(), seconds, &peak, &now)
        || !measure(QStringLiteral("xcb_glx"), seconds, &glPeak, &glNow))
        return 1;
    std::printf("peak resident memory, window shown, display linked: %.1f MB (now %.1f MB; goal under 60 MB)\n",
                peak / 1024.0, now / 1024.0);
    std::printf("the same with QT_XCB_GL_INTEGRATION=xcb_glx: %.1f MB (now %.1f MB)\n",
                glPeak / 1024.0, glNow / 1024.0);
    return peak < 60 * 1024 ? 0 : 2;
}
