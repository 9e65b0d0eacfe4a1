#include "tests/app/private_x_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <X11/Xlib.h>

namespace {

bool trayOwned(const QString& display)
{
    Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (x == nullptr)
        return false;
    const Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    const bool owned = XGetSelectionOwner(x, selection) != None;
    XCloseDisplay(x);
    return owned;
}

} // namespace

PrivateXServer::PrivateXServer()
{
    // Xvfb picks a free display number itself and writes it to the descriptor given.
    // Without -noreset the server starts afresh (keymaps compiled again, GL loaded again)
    // each time its last client leaves, and every look the test takes at a server with no
    // program on it is such a client: on a busy machine each look then waits seconds.
    QTemporaryFile numberFile;
    // What the server says goes to a file: it may write more than a pipe holds while the test
    // reads nothing, and never to the test's own output, which ctest waits on.
    QTemporaryFile errors(QStringLiteral("x-server-XXXXXX.txt"));
    if (!numberFile.open() || !errors.open())
        return;
    errors.setAutoRemove(false);
    m_serverErrors = errors.fileName();
    m_server.setStandardErrorFile(m_serverErrors);
    m_server.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>\"$0\""),
                    numberFile.fileName()});
    if (!m_server.waitForStarted(10000))
        return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && m_server.state() == QProcess::Running) {
        QFile file(numberFile.fileName());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray line = file.readAll();
            if (line.endsWith('\n')) {
                m_display = QStringLiteral(":") + QString::fromLatin1(line.trimmed());
                return;
            }
        }
        QThread::msleep(50);
    }
}

PrivateXServer::~PrivateXServer()
{
    for (QProcess* process : {&m_trayHost, &m_server}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool PrivateXServer::startTrayHost()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_trayHost.setProcessEnvironment(env);
    m_trayHost.setProcessChannelMode(QProcess::MergedChannels);
    m_trayHost.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    if (!m_trayHost.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // A tray host is slow to come up on a machine busy with other X servers.
    while (timer.elapsed() < 60000 && !m_trayHost.waitForFinished(100)) {
        if (trayOwned(m_display))
            return true;
    }
    QFile serverErrors(m_serverErrors);
    serverErrors.open(QIODevice::ReadOnly);
    qWarning("no tray host on %s after %lld ms (%s): %s\nthe server said: %s", qPrintable(m_display),
             timer.elapsed(), m_trayHost.state() == QProcess::Running ? "running" : "ended",
             m_trayHost.readAll().constData(), serverErrors.readAll().constData());
    return false;
}
