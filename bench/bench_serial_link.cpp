// Costs of the serial link, measured against pseudo-terminals of its own (never a real
// port): the processor time of an idle open port, and how soon a framed exchange ends
// after the display's answer. Run by hand: build/bench/bench_serial_link [seconds] [exchanges]

#include "bench/process_time.h"
#include "link/display_protocol.h"
#include "platform/thread.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool openCom3(COMDEV& dev, PortMapDir& ports, const PtyPair& pty)
{
    char path[256];
    Com_MakeDeviceName(3, path);
    return ports.addPort(3, pty.slavePath()) && dev.OpenCom(path, 115200) == 0;
}

struct Usage {
    double wall;
    double cpu;
};

// Runs pass() until the time is up; wall and processor seconds spent meanwhile.
template <typename Pass>
Usage measure(int seconds, Pass pass)
{
    const double cpu0 = cpuSeconds();
    const qint64 wall0 = DisplayPeer::nowUs();
    while (DisplayPeer::nowUs() - wall0 < qint64(seconds) * 1000000)
        pass();
    return {double(DisplayPeer::nowUs() - wall0) / 1e6, cpuSeconds() - cpu0};
}

void report(const char* what, Usage u)
{
    std::printf("%-44s %.1f s, %.4f s of processor time = %.3f %% of one core\n", what, u.wall,
                u.cpu, 100.0 * u.cpu / u.wall);
}

// The protocol thread's idle pass is a framed read (up to 10 ms) and a 10 ms sleep; on a
// virtual machine the wake-ups of that pacing alone cost a measurable share, so the bare
// pacing is measured too, and the port's own part is the difference.
int idleCost(int seconds)
{
    PtyPair pty;
    PortMapDir ports;
    COMDEV dev;
    if (!openCom3(dev, ports, pty)) {
        std::fprintf(stderr, "could not open the pseudo-terminal\n");
        return 1;
    }
    unsigned char buffer[64];
    const Usage bare = measure(seconds, [] {
        platform::sleepMs(10);
        platform::sleepMs(10);
    });
    const Usage reader = measure(seconds, [] { platform::sleepMs(1000); });
    const Usage full = measure(seconds, [&] {
        dev.ReadComByHeader(buffer, 64);
        platform::sleepMs(10);
    });
    const Usage naps = measure(seconds, [] { platform::sleepMs(1); });
    report("for comparison: a thread napping 1 ms a time", naps);
    report("idle: bare pacing (two 10 ms sleeps a pass)", bare);
    report("idle: open port and its reader alone", reader);
    report("idle: open port, reader, framed-read loop", full);
    std::printf("idle: the port's part of the loop: %.3f %% of one core\n",
                100.0 * (full.cpu / full.wall - bare.cpu / bare.wall));
    return 0;
}

// Com_Write against a display that acknowledges at line speed: from the answer's last byte
// leaving the display to Com_Write's return.
int exchangeLatency(int exchanges)
{
    PtyPair pty;
    PortMapDir ports;
    DisplayPeer display(pty.masterFd());
    COMDEV dev;
    if (!openCom3(dev, ports, pty)) {
        std::fprintf(stderr, "could not open the pseudo-terminal\n");
        return 1;
    }
    display.setPacing(115200);
    display.answer(0xAD, Reply::ack());
    const QByteArray frame = peer::newerFrame(0xAD, peer::kRequest, QByteArray(52, 'c'));
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < exchanges; ++i) {
        const int result = Com_Write(&dev, frame.constData(), frame.size());
        const qint64 done = DisplayPeer::nowUs();
        const QList<DisplayPeer::Chunk> sent = display.sentChunks();
        if (result != 0 || sent.isEmpty()) {
            ++failed;
            continue;
        }
        ms.push_back(double(done - sent.last().atUs) / 1000.0);
        display.clearRecord();
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no exchange succeeded\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("Com_Write after the answer's last byte: %zu exchanges (%d failed), median %.3f ms, "
                "95th %.3f ms, max %.3f ms\n",
                ms.size(), failed, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int exchanges = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    // A working folder without "log": the figures are those of the link, not of the log.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    return idleCost(seconds) | exchangeLatency(exchanges);
}
