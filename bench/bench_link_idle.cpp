// Processor time of the whole link at rest, per display family: detection finds the display
// on a pseudo-terminal of its own (never a real port), keeps the port open with its reader
// and starts the family's protocol thread; then nothing comes on the line for `seconds`.
// Run by hand: build/bench/bench_link_idle [seconds]

#include "bench/process_time.h"
#include "link/compatible_handshake.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/protocol_threads.h"
#include "platform/thread.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Share of one core the whole process used while this thread slept for `seconds`.
double idleShare(int seconds)
{
    const double cpu0 = cpuSeconds();
    const qint64 wall0 = DisplayPeer::nowUs();
    platform::sleepMs(seconds * 1000);
    const double wall = double(DisplayPeer::nowUs() - wall0) / 1e6;
    return 100.0 * (cpuSeconds() - cpu0) / wall;
}

int measureFamily(const char* family, bool newer, int seconds)
{
    g_firmwareCheckPending = 1;
    g_handshakePending = 1;
    g_protocolThreadsRun = true;
    PtyPair pty;
    PortMapDir ports;
    DisplayPeer display(pty.masterFd());
    if (!ports.addPort(1, pty.slavePath())) {
        std::fprintf(stderr, "could not make the port map\n");
        return 1;
    }
    if (newer)
        display.answer(0x93, Reply::ack());
    else
        display.answerHandshake(peer::hexText(QString::fromLatin1(kHandshakeWord)));

    distinguish_device(nullptr);
    if (!g_comDev.IsOpen()) {
        std::fprintf(stderr, "%s: detection left no port open\n", family);
        return 1;
    }
    platform::sleepMs(500); // the compatible thread's one handshake pass is over by then
    const double share = idleShare(seconds);
    std::printf("idle link, %-10s family (port, reader, protocol thread, peer): %.3f %% of one core "
                "over %d s\n",
                family, share, seconds);
    const bool stopped = StopProtocolThreads(2000);
    g_comDev.CloseCom();
    return stopped ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // A working folder without "log": the figures are those of the link, not of the log.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    std::printf("for comparison, the process with nothing open: %.3f %% of one core\n", idleShare(seconds));
    return measureFamily("newer", true, seconds) | measureFamily("compatible", false, seconds);
}
