/*
 * Starts test programs so they die with the test: the constructor records the test's pid, the
 * forked child arms SIGKILL on parent death, and runToEnd runs one program with a timeout.
 */
#include "tests/support/child_process.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess() : m_test(::getpid()) {}

// In the child, between fork and exec.
void ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(m_test)) // the test ended before the signal was set
        ::_exit(127);
}

int runToEnd(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output)
{
    ChildProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(timeoutMs);
    // A program that timed out is killed and briefly waited for, so that its output can still be
    // read below.
    if (!ended && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (output != nullptr)
        *output = process.readAll();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
