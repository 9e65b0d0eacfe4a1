#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A QProcess for what a test starts itself (servers, tray hosts, instances of the program,
// tools): its program gets SIGKILL when the test ends, also when the test is killed, so that
// nothing lives on holding the test's X servers or its output. Start it from the thread that
// outlives it (the test's main thread): the kernel ties the signal to the starting thread.
class ChildProcess : public QProcess
{
public:
    ChildProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_test;
};

// Runs a program to its end, its output and errors taken in (never the test's own) and
// handed back in `output` when asked for; killed after timeoutMs. Gives its exit code, or
// -1 when it did not start, crashed or ran out of time.
int runToEnd(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
             QByteArray* output = nullptr);
