// A newer-family display on a pseudo-terminal, for trying the program without one
// (scripts/run.sh starts it). It answers detection, acknowledges every transfer and delete,
// tells what the program sends, and sends the display's requests when asked:
//
//   quorvel-display <port folder> [command pipe]
//
// COM1 of the port folder becomes the terminal's other end. Commands come one a line from
// standard input and from the named pipe; "help" lists them.

#include "tests/support/display_peer.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Printed for "help" and also for any line that run() does not recognize, including "open" with no
// name and "key" with a key not in its table.
const char kHelp[] =
    "display: commands, one a line (from this terminal or the command pipe):\n"
    "  open NAME     ask the program to open the list entry NAME\n"
    "  show          ask the program to show its window\n"
    "  key KEY       press a key: pgup, pgdn, zoomin (Ctrl and -), zoomout (Ctrl and +)\n"
    "  camera        ask whether the camera may be used\n"
    "  usb           ask whether the shared USB port may switch over\n"
    "  clear         report the display's list cleared\n"
    "  help          this list\n";

// Each line gets the "display: " prefix and is flushed at once, so the lines appear in order even
// when standard output is a pipe or a file.
void say(const QByteArray& line)
{
    std::fprintf(stdout, "display: %s\n", line.constData());
    std::fflush(stdout);
}

// Reads a 16-bit count from the first two parameter bytes, low byte first: bytes 0x08 0x01 give
// 0x0108, which is 264. With fewer than two bytes it gives 0.
unsigned twoBytes(const QByteArray& params)
{
    return params.size() < 2 ? 0
                             : unsigned(static_cast<unsigned char>(params.at(0)))
                                   | unsigned(static_cast<unsigned char>(params.at(1))) << 8;
}

// The name follows the two count bytes, so it starts at parameter offset 2.
QByteArray quotedName(const peer::Frame& frame)
{
    return '"' + frame.params().mid(2) + '"';
}

// What the program sent, in a line; empty for the frames not worth a line (content packets).
QByteArray describe(const peer::Frame& frame)
{
    if (frame.family == peer::Family::Compatible)
        return "a compatible-family frame, not for this display";
    const QByteArray params = frame.params();
    const bool request = frame.type() == peer::kRequest;
    switch (frame.command()) {
    case 0x93:
        return "firmware status asked: answered, this is a newer-family display";
    case 0xAB:
        return "list transfer of " + QByteArray::number(twoBytes(params)) + " entries begins";
    case 0xAC:
        return "  entry " + quotedName(frame) + ", " + QByteArray::number(twoBytes(params))
               + " packets of icon";
    case 0xAD:
    case 0xAE:
        return {};
    case 0xAF:
        return "list transfer done";
    case 0x91:
        return "delete of " + quotedName(frame) + " acknowledged";
    case 0x90:
        return "the program asks to clear the list (\"clear\" reports it cleared)";
    case 0xA1:
        // For 0xA1 only the program's answer gets a line. A frame of request type gives an empty
        // line, which report() skips.
        return request ? QByteArray() : "open of \"" + params.mid(1) + "\" acknowledged";
    case 0x80:
    case 0x81:
        return "camera answer: " + params.toHex(' ');
    case 0x92:
        return params.startsWith('\x01') ? "shared USB answer: switch allowed (01)"
                                         : "shared USB answer: switch not allowed (00)";
    default:
        // Any other command is shown as its command byte, type byte and parameters in hex, for
        // example "frame 5a 01 03 04".
        return "frame " + QByteArray(1, char(frame.command())).toHex() + ' '
               + QByteArray(1, char(frame.type())).toHex() + ' ' + params.toHex(' ');
    }
}

class SimulatedDisplay
{
public:
    explicit SimulatedDisplay(int masterFd) : m_peer(masterFd)
    {
        // The detection, list-transfer and delete commands are acknowledged without any user
        // command. report() then only describes them.
        m_peer.answer({0x93, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x91}, Reply::ack());
    }

    void report()
    {
        // Takes the frames received since the last call. main's timer calls this every 50 ms, so
        // each frame is described once.
        for (const peer::Frame& frame : m_peer.takeReceivedFrames()) {
            const QByteArray line = describe(frame);
            if (!line.isEmpty())
                say(line);
        }
    }

    void run(const QByteArray& commandLine)
    {
        // The trimmed line is split at its first space into a word and a trimmed rest: "open  My
        // App " gives word "open" and rest "My App".
        const QByteArray line = commandLine.trimmed();
        const int space = line.indexOf(' ');
        const QByteArray word = space < 0 ? line : line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
        // Each key name maps to the command byte the display sends for that key. A name not in the
        // map falls through to the help text.
        static const std::map<QByteArray, unsigned char> keys = {
            {"pgup", 0x70}, {"pgdn", 0x71}, {"zoomin", 0x60}, {"zoomout", 0x61}};
        // A blank line does nothing, not even print the help text.
        if (word.isEmpty())
            return;
        if (word == "open" && !rest.isEmpty())
            send(line, peer::newerFrame(0xA1, peer::kRequest, rest));
        else if (word == "show")
            send(line, peer::newerFrame(0xA1, peer::kRequest, "Quorvel assistant"));
        else if (word == "key" && keys.count(rest) != 0)
            send(line, peer::newerFrame(keys.at(rest), peer::kRequest));
        else if (word == "camera")
            send(line, peer::newerFrame(0x80, peer::kRequest));
        else if (word == "usb")
            send(line, peer::newerFrame(0x92, peer::kRequest));
        else if (word == "clear")
            send(line, peer::newerFrame(0x90, peer::kAnswer, QByteArray(1, '\0')));
        else
            std::fputs(kHelp, stdout);
        std::fflush(stdout);
    }

private:
    void send(const QByteArray& command, const QByteArray& frame)
    {
        // The program reads display frames of at most 64 bytes (a name of 52).
        if (frame.size() > 64) {
            // A frame over the limit is reported and not sent, so an over-long name given to
            // "open" never reaches the program.
            say("too long for one frame: " + command);
            return;
        }
        m_peer.send(frame);
        say("sent: " + command);
    }

    DisplayPeer m_peer;
};

// Reads lines from a descriptor as they come and hands each to the display.
class CommandSource
{
public:
    CommandSource(int fd, SimulatedDisplay* display)
        : m_fd(fd), m_display(display), m_notifier(fd, QSocketNotifier::Read)
    {
        // The notifier fires when the descriptor has data to read. readSome then runs on the
        // event-loop thread.
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readSome(); });
    }

private:
    void readSome()
    {
        char buffer[512];
        // Each notification reads at most 512 bytes. A line split across two reads waits in
        // m_pending until its newline arrives.
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        // End of input (zero) or an error stops watching this descriptor. The other source keeps
        // working.
        if (got <= 0) {
            m_notifier.setEnabled(false); // the terminal is gone: the pipe still serves
            return;
        }
        m_pending.append(buffer, int(got));
        // Each complete line is run without its newline and then removed along with it. A trailing
        // partial line stays: "show\nke" runs "show" and keeps "ke".
        for (int end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
            m_display->run(m_pending.left(end));
    }

    int m_fd;
    SimulatedDisplay* m_display;
    QSocketNotifier m_notifier;
    // Bytes after the last newline read so far.
    QByteArray m_pending;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Takes the port folder and an optional pipe. Any other argument count prints the usage and
    // exits with 2.
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: quorvel-display <port folder> [command pipe]\n");
        return 2;
    }
    PtyPair pty;
    const QString port = QDir(args.at(1)).filePath(QStringLiteral("COM1"));
    // Any old COM1 entry is removed first, because QFile::link does not replace an existing file.
    QFile::remove(port);
    // COM1 becomes a symbolic link to the pseudo-terminal's slave device, and the program opens it
    // as its serial port.
    if (!pty.isValid() || !QFile::link(pty.slavePath(), port)) {
        std::fprintf(stderr, "quorvel-display: cannot make %s\n", qPrintable(port));
        return 1;
    }
    SimulatedDisplay display(pty.masterFd());
    CommandSource terminal(STDIN_FILENO, &display);
    // Stays null when no pipe is named.
    std::unique_ptr<CommandSource> pipe;
    if (args.size() == 3) {
        // Opened for writing too, so the pipe never reports an end when a writer leaves.
        const int fd = ::open(QFile::encodeName(args.at(2)).constData(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            std::fprintf(stderr, "quorvel-display: cannot open %s\n", qPrintable(args.at(2)));
            return 1;
        }
        pipe = std::make_unique<CommandSource>(fd, &display);
    }
    QTimer reporter;
    QObject::connect(&reporter, &QTimer::timeout, [&display] { display.report(); });
    // Received frames are described in batches, every 50 ms.
    reporter.start(50);
    say("a newer-family display on COM1 (" + pty.slavePath().toLocal8Bit() + "); \"help\" lists its commands");
    return app.exec();
}
