// A newer-family list transfer of 20 entries with 8 KB of icon data each, against a
// display paced at 115200 baud as a line paces it. Prints the time the transfer took and
// the ratio of the line's own limit (every byte of every frame and answer at 10 bit times,
// one frame on the line at a time) to it, and splits the rest into the display's own
// lateness and the program's turn-around. Run by hand:
// bench_newer_transfer [--log] [entries] [bytes]
// (--log writes the program's log, as a deployed program with a log folder does).

#include "bench/paced_display.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBaud = 115200;

} // namespace

int main(int argc, char** argv)
{
    bool log = false;
    int entries = 20;
    int contentBytes = 8 * 1024;
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0)
            log = true;
        else if (position++ == 0)
            entries = std::atoi(argv[i]);
        else
            contentBytes = std::atoi(argv[i]);
    }

    ScopedWorkingDir workingDir;
    if (log)
        QDir().mkdir("log");
    PtyPair pty;
    PortMapDir ports;
    if (!pty.isValid() || !ports.isValid() || !ports.addPort(3, pty.slavePath())) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    PacedDisplay display(pty.masterFd(), kBaud);

    char path[256];
    Com_MakeDeviceName(3, path);
    if (g_comDev.OpenCom(path, kBaud) != 0) {
        std::fprintf(stderr, "COM3 did not open\n");
        return 1;
    }

    QList<CharList> names, contents;
    for (int k = 0; k < entries; ++k) {
        names << CharList();
        ByteArrayToCharList(QString("Application %1").arg(k + 1, 2, 10, QChar('0')).toUtf8(), names.last());
        CharList content(contentBytes);
        for (char& c : content)
            c = char(QRandomGenerator::global()->bounded(256));
        contents << content;
    }
    OPS_SndAppToAndroid(entries, names, contents);
    g_sendFilesRequest = 0;

    QElapsedTimer clock;
    clock.start();
    const int status = Ops_WriteFiles(&g_comDev);
    const qint64 measuredUs = clock.nsecsElapsed() / 1000;
    display.stop();

    const QList<PacedDisplay::Exchange>& exchanges = display.exchanges();
    qint64 requestBytes = 0, answerBytes = 0, latenessNs = 0, worstNs = 0, turnaroundNs = 0;
    int repeats = 0, firstRepeat = -1;
    for (int i = 0; i < exchanges.size(); ++i) {
        const PacedDisplay::Exchange& e = exchanges.at(i);
        requestBytes += e.requestBytes;
        answerBytes += e.answerBytes;
        latenessNs += e.answerWrittenNs - e.answerDueNs;
        worstNs = std::max(worstNs, e.answerWrittenNs - e.answerDueNs);
        if (e.repeated && repeats++ == 0)
            firstRepeat = i;
        // From the answer's last byte at the program to its next request at the display.
        if (i > 0)
            turnaroundNs += e.requestSeenNs - exchanges.at(i - 1).answerWrittenNs;
    }
    const qint64 limitUs = display.byteNs(requestBytes + answerBytes) / 1000;
    const int n = std::max(1, int(exchanges.size()));
    const double perExchangeMs = (measuredUs - limitUs) / 1000.0 / n;
    std::printf("newer-family transfer: %d entries x %d bytes, status %d, log %s\n", entries, contentBytes, status,
                log ? "on" : "off");
    std::printf("  %d exchanges, %lld request bytes, %lld answer bytes\n", int(exchanges.size()),
                static_cast<long long>(requestBytes), static_cast<long long>(answerBytes));
    // A try again leaves the display's answer to the failed try on the line, so the figures
    // below then count exchanges the transfer itself did not need.
    if (repeats > 0)
        std::printf("  requests sent again: %d, the first at exchange %d (%.3f ms after the answer before it)\n",
                    repeats, firstRepeat,
                    (exchanges.at(firstRepeat).requestSeenNs - exchanges.at(firstRepeat - 1).answerWrittenNs) / 1e6);
    std::printf("  wire-time limit %.3f s, measured %.3f s, ratio %.3f\n", limitUs / 1e6, measuredUs / 1e6,
                double(limitUs) / double(measuredUs));
    std::printf("  overhead per exchange %.3f ms (one byte on the line: %.1f us)\n", perExchangeMs,
                display.byteNs(1) / 1000.0);
    std::printf("  display lateness per exchange (answer's last byte after its time on the line) %.3f ms,"
                " worst %.3f ms; display thread real-time: %s\n",
                latenessNs / 1e6 / n, worstNs / 1e6, display.realTime() ? "yes" : "refused");
    std::printf("  program turnaround per exchange %.3f ms (answer's last byte written to the next request"
                " read)\n", turnaroundNs / 1e6 / n);
    std::printf("  ratio on an exact line (limit plus the program's turnaround only) %.3f\n",
                double(limitUs) / (double(limitUs) + turnaroundNs / 1000.0));

    g_comDev.CloseCom();
    return status == 0 ? 0 : 2;
}
