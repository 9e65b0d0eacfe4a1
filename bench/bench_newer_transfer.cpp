// A newer-family list transfer of 20 entries with 8 KB of icon data each, against the
// display peer paced at 115200 baud. Prints the time the transfer took and the ratio of
// the line's own limit (every byte of every frame and answer at 10 bit times, one frame on
// the line at a time) to it. Run by hand: bench_newer_transfer [--log] [entries] [bytes]
// (--log writes the program's log, as a deployed program with a log folder does).

#include "link/display_protocol.h"
#include "link/handover.h"
#include "tests/support/display_peer.h"
#include "tests/support/port_map_dir.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <time.h>

namespace {

constexpr int kBaud = 115200;
constexpr qint64 kByteUs = 10 * 1000000LL / kBaud;

// The pty delivers the program's writes at once; a real line takes 10 bit times a byte,
// and the display answers only after the request's last byte. The peer calls this match
// on its own thread before it answers, so sleeping here delays the answer by that time.
bool afterRequestCrossedTheLine(const peer::Frame& frame)
{
    const qint64 dueUs = frame.atUs + frame.bytes.size() * 10 * 1000000LL / kBaud;
    const qint64 leftUs = dueUs - DisplayPeer::nowUs();
    if (leftUs > 0) {
        timespec ts{0, long(leftUs * 1000)};
        nanosleep(&ts, nullptr);
    }
    return frame.family == peer::Family::Newer && frame.type() == peer::kRequest;
}

qint64 byteCount(const QList<DisplayPeer::Chunk>& chunks)
{
    qint64 total = 0;
    for (const DisplayPeer::Chunk& c : chunks)
        total += c.bytes.size();
    return total;
}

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
    DisplayPeer display(pty.masterFd());
    display.setPacing(kBaud);
    display.answer(afterRequestCrossedTheLine, QList<Reply>{Reply::ack()});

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
    display.waitUntilSent(1000);

    const qint64 requestBytes = display.received().size();
    const qint64 answerBytes = byteCount(display.sentChunks());
    const qint64 limitUs = (requestBytes + answerBytes) * 10 * 1000000LL / kBaud;
    const int exchanges = display.frames().size();
    std::printf("newer-family transfer: %d entries x %d bytes, status %d, log %s\n", entries, contentBytes, status,
                log ? "on" : "off");
    std::printf("  %d exchanges, %lld request bytes, %lld answer bytes\n", exchanges,
                static_cast<long long>(requestBytes), static_cast<long long>(answerBytes));
    std::printf("  wire-time limit %.3f s, measured %.3f s, ratio %.3f\n", limitUs / 1e6, measuredUs / 1e6,
                double(limitUs) / double(measuredUs));
    std::printf("  overhead per exchange %.2f ms (one byte on the line: %lld us)\n",
                (measuredUs - limitUs) / 1000.0 / qMax(1, exchanges), static_cast<long long>(kByteUs));

    // Split the overhead: the program's turnaround (last answer byte out of the peer to the
    // next request in) and the peer's own lateness against an exact line.
    const QList<peer::Frame> requests = display.frames();
    const QList<DisplayPeer::Chunk> sent = display.sentChunks();
    qint64 turnaroundUs = 0;
    int turns = 0;
    int answer = 0;
    for (int i = 1; i < requests.size(); ++i) {
        qint64 lastAnswerByteUs = -1;
        while (answer < sent.size() && sent.at(answer).atUs < requests.at(i).atUs)
            lastAnswerByteUs = sent.at(answer++).atUs;
        if (lastAnswerByteUs >= 0) {
            turnaroundUs += requests.at(i).atUs - lastAnswerByteUs;
            ++turns;
        }
    }
    const double programMs = turns > 0 ? turnaroundUs / 1000.0 / turns : 0.0;
    std::printf("  program turnaround per exchange %.3f ms; the peer's lateness the rest, %.3f ms\n", programMs,
                (measuredUs - limitUs) / 1000.0 / qMax(1, exchanges) - programMs);
    std::printf("  ratio on an exact line (limit plus the program's turnaround only) %.3f\n",
                double(limitUs) / (double(limitUs) + turnaroundUs));

    g_comDev.CloseCom();
    return status == 0 ? 0 : 2;
}
