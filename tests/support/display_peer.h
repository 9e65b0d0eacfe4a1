#pragma once

// The display at the far end of a pseudo-terminal, playing either family (or both: every
// frame it receives is parsed by its own start bytes). It records every byte and frame it
// receives with a time stamp, answers the frames that match its rules, and sends whatever
// a test asks for, at once, late, in pieces or paced at a baud rate.
//
//   PtyPair pty;
//   PortMapDir ports;
//   ports.addPort(3, pty.slavePath());                // the program opens "\\.\COM3"
//   DisplayPeer display(pty.masterFd());
//   display.answer(0x93, Reply::ack());               // firmware-status probe
//   display.answer({0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x91}, Reply::ack());
//   display.answer(0xAB, {Reply::silent(), Reply::ack()}); // first try unanswered, then acked
//   display.answerHandshake(peer::hexText("abcde"));  // compatible family
//   display.send(peer::newerFrame(0xA1, peer::kRequest, "Notepad"));
//   peer::Frame ack;
//   QVERIFY(display.waitForFrame(DisplayPeer::newer(0xA1, peer::kAnswer), 3000, &ack));
//   display.setPacing(115200);                        // later output ~87 us per byte
//   display.sendByteByByte(bytes, 500);               // one write per byte, 500 us apart
//
// All members are safe to call from the test's thread while the peer's own thread runs.

#include "tests/support/peer_frames.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <QMetaType>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

// How the display answers one matching frame.
struct Reply {
    enum class Kind { Ack, Refuse, WrongEcho, WrongChecksum, WrongEnd, Silent, Bytes };
    Kind kind = Kind::Ack;
    int delayMs = 0;           // answer this much after the request's last byte
    unsigned char status = 1;  // Refuse: the status byte
    QByteArray bytes;          // Bytes: sent as they are

    // Newer: CMD A1 00 and the request's first two parameter bytes. Compatible: the
    // request's payload back under the display's header (01 10 00 03).
    static Reply ack(int delayMs = 0) { return {Kind::Ack, delayMs, 0, {}}; }
    static Reply late(int delayMs) { return ack(delayMs); }
    // Newer: a non-zero status. Compatible: a header other than 10 00 03.
    static Reply refuse(unsigned char status = 1) { return {Kind::Refuse, 0, status, {}}; }
    // The acknowledgement with the echoed parameter (or payload) byte altered; for a
    // newer request without parameters the command byte is altered instead.
    static Reply wrongEcho() { return {Kind::WrongEcho, 0, 0, {}}; }
    static Reply wrongChecksum() { return {Kind::WrongChecksum, 0, 0, {}}; }
    static Reply wrongEnd() { return {Kind::WrongEnd, 0, 0, {}}; }
    static Reply silent() { return {Kind::Silent, 0, 0, {}}; }
    static Reply raw(const QByteArray& bytes, int delayMs = 0) { return {Kind::Bytes, delayMs, 0, bytes}; }
};
Q_DECLARE_METATYPE(Reply)

class DisplayPeer
{
public:
    using Match = std::function<bool(const peer::Frame&)>;
    struct Chunk {
        qint64 atUs;      // steady clock, see nowUs()
        QByteArray bytes;
    };

    explicit DisplayPeer(int masterFd);
    ~DisplayPeer();
    DisplayPeer(const DisplayPeer&) = delete;
    DisplayPeer& operator=(const DisplayPeer&) = delete;

    static qint64 nowUs();
    static Match newer(unsigned char command, unsigned char type = peer::kRequest);
    static Match compatiblePayload(const QByteArray& payload);

    // Rules: the first rule that matches a received frame answers it. The n-th match of a
    // rule takes the n-th reply of its list; once the list is used up its last reply repeats.
    void answer(Match match, QList<Reply> replies);
    void answer(unsigned char command, Reply reply) { answer(newer(command), QList<Reply>{reply}); }
    void answer(unsigned char command, QList<Reply> replies) { answer(newer(command), replies); }
    void answer(std::initializer_list<unsigned char> commands, Reply reply);
    void answerHandshake(const QByteArray& payload, Reply reply = Reply::ack());
    void clearRules();

    // Output. Each call starts delayMs from now; one that is under way when another falls
    // due is finished first, so outputs never mix on the line.
    void send(const QByteArray& bytes, int delayMs = 0);
    void sendSplit(const QByteArray& bytes, const QList<int>& pieceSizes, int gapMs);
    void sendByteByByte(const QByteArray& bytes, int gapUs);
    void setPacing(int baudRate); // 10 bit times per byte; 0 writes each piece at once
    bool waitUntilSent(int timeoutMs);

    // What came in and went out.
    QByteArray received() const;
    QList<Chunk> receivedChunks() const;
    QList<peer::Frame> frames() const;
    QList<peer::Frame> frames(const Match& match) const;
    QList<Chunk> sentChunks() const;
    bool waitForBytes(int count, int timeoutMs) const;
    bool waitForFrames(int count, int timeoutMs) const;
    bool waitForFrame(const Match& match, int timeoutMs, peer::Frame* found = nullptr) const;
    void clearRecord();
    // The frames received since the last call; the whole record is dropped with them, so a
    // display that runs for hours keeps no history of its line.
    QList<peer::Frame> takeReceivedFrames();

private:
    struct Rule {
        Match match;
        QList<Reply> replies;
        int hits = 0;
    };
    struct Write {
        qint64 dueUs;     // of the next piece
        QByteArray bytes; // still to go
        int pieceSize;
        qint64 gapUs;
        bool started;
    };

    void run();
    void readAvailable();
    void writeDue(qint64 now);
    void schedule(qint64 startUs, const QByteArray& bytes, int pieceSize, qint64 gapUs);
    void respond(const peer::Frame& frame);
    void wake();

    const int m_fd;
    int m_wakeFd = -1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Rule> m_rules;
    std::vector<Write> m_writes; // ordered by due time
    int m_gapUs = 0;
    QByteArray m_parseBuffer;
    QByteArray m_received;
    QList<Chunk> m_receivedChunks;
    QList<peer::Frame> m_frames;
    QList<Chunk> m_sent;
    bool m_stop = false;
    std::thread m_thread;
};
