/*
 * Plays the display at the far end of a pseudo-terminal on its own thread. The constructor starts
 * run(), which polls the pty master and an eventfd; calls from the test thread change shared state
 * under m_mutex and write the eventfd so the loop recomputes its timeout. Incoming bytes are
 * recorded, parsed into frames and answered by the first matching rule. Output is queued in
 * m_writes by due time and written piece by piece by writeDue, and waiters block on m_changed
 * until the thread notifies them.
 */
#include "tests/support/display_peer.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

using peer::Family;
using peer::Frame;

DisplayPeer::DisplayPeer(int masterFd) : m_fd(masterFd)
{
    // The eventfd lets the test thread interrupt ppoll; it is nonblocking so draining it never
    // stalls the loop.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started in the body, so every member the loop touches is already initialized.
    m_thread = std::thread([this] { run(); });
}

DisplayPeer::~DisplayPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Without the wake, a loop sleeping in ppoll with no deadline would never see m_stop and join
    // would not return.
    wake();
    m_thread.join();
    close(m_wakeFd);
}

qint64 DisplayPeer::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

DisplayPeer::Match DisplayPeer::newer(unsigned char command, unsigned char type)
{
    return [=](const Frame& f) {
        return f.family == Family::Newer && f.command() == command && f.type() == type;
    };
}

DisplayPeer::Match DisplayPeer::compatiblePayload(const QByteArray& payload)
{
    return [=](const Frame& f) { return f.family == Family::Compatible && f.payload() == payload; };
}

void DisplayPeer::answer(Match match, QList<Reply> replies)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back(Rule{std::move(match), std::move(replies), 0});
}

void DisplayPeer::answer(std::initializer_list<unsigned char> commands, Reply reply)
{
    for (unsigned char command : commands)
        answer(command, reply);
}

void DisplayPeer::answerHandshake(const QByteArray& payload, Reply reply)
{
    answer(compatiblePayload(payload), QList<Reply>{reply});
}

void DisplayPeer::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

void DisplayPeer::send(const QByteArray& bytes, int delayMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 start = nowUs() + qint64(delayMs) * 1000;
        // With pacing set the output goes one byte per piece with m_gapUs between; without it the
        // whole buffer is one piece, written as far as the pty takes it.
        schedule(start, bytes, m_gapUs > 0 ? 1 : bytes.size(), m_gapUs);
    }
    wake();
}

void DisplayPeer::sendSplit(const QByteArray& bytes, const QList<int>& pieceSizes, int gapMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each listed piece falls due gapMs after the one before, and whatever lies beyond the
        // listed sizes follows one more gap later: 10 bytes split {3,4} with gapMs 5 go as 3 now,
        // 4 at +5 ms, 3 at +10 ms. Pieces past the end come out empty and schedule drops them.
        qint64 due = nowUs();
        int offset = 0;
        for (int size : pieceSizes) {
            schedule(due, bytes.mid(offset, size), size, 0);
            offset += size;
            due += qint64(gapMs) * 1000;
        }
        schedule(due, bytes.mid(offset), bytes.size() - offset, 0);
    }
    wake();
}

void DisplayPeer::sendByteByByte(const QByteArray& bytes, int gapUs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        schedule(nowUs(), bytes, 1, gapUs);
    }
    wake();
}

void DisplayPeer::setPacing(int baudRate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ten bit times per byte in whole microseconds: 115200 baud gives 10000000 / 115200 = 86 us.
    // Only output scheduled afterwards, rule replies included, is paced.
    m_gapUs = baudRate > 0 ? 10 * 1000000 / baudRate : 0;
}

bool DisplayPeer::waitUntilSent(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before waiting, so an empty queue returns true at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_writes.empty(); });
}

QByteArray DisplayPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QList<DisplayPeer::Chunk> DisplayPeer::receivedChunks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivedChunks;
}

QList<Frame> DisplayPeer::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

QList<Frame> DisplayPeer::frames(const Match& match) const
{
    QList<Frame> out;
    // Filters a copy taken under the lock, so match runs without holding it.
    for (const Frame& f : frames())
        if (match(f))
            out.append(f);
    return out;
}

QList<DisplayPeer::Chunk> DisplayPeer::sentChunks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

bool DisplayPeer::waitForBytes(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_received.size() >= count; });
}

bool DisplayPeer::waitForFrames(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_frames.size() >= count; });
}

bool DisplayPeer::waitForFrame(const Match& match, int timeoutMs, Frame* found) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Frame& f : m_frames) {
            if (match(f)) {
                if (found)
                    *found = f;
                return true;
            }
        }
        return false;
    });
}

void DisplayPeer::clearRecord()
{
    takeReceivedFrames();
}

QList<Frame> DisplayPeer::takeReceivedFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<Frame> taken;
    // Swapping hands over the frames and empties m_frames in one step; m_parseBuffer is kept, so a
    // frame half received still completes later.
    taken.swap(m_frames);
    m_received.clear();
    m_receivedChunks.clear();
    m_sent.clear();
    return taken;
}

void DisplayPeer::wake()
{
    // Adds one to the eventfd counter; several wakes before the loop reads it collapse into a
    // single wake-up.
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
}

// Called with the mutex held. Writes stay ordered by due time, equal times in the order
// asked for; the one under way keeps the front.
void DisplayPeer::schedule(qint64 startUs, const QByteArray& bytes, int pieceSize, qint64 gapUs)
{
    if (bytes.isEmpty())
        return;
    // A write already under way is skipped, so a new one never lands ahead of it, even with an
    // earlier due time.
    auto from = m_writes.begin();
    if (from != m_writes.end() && from->started)
        ++from;
    // upper_bound puts the new write after all writes with the same due time: due times 5, 5, 8
    // and a new 5 make it third.
    auto at = std::upper_bound(from, m_writes.end(), startUs,
                               [](qint64 d, const Write& x) { return d < x.dueUs; });
    // pieceSize is at least 1, so writeDue never asks the pty for zero bytes.
    m_writes.insert(at, Write{startUs, bytes, std::max(1, pieceSize), gapUs, false});
}

void DisplayPeer::run()
{
    prctl(PR_SET_TIMERSLACK, 1UL); // pacing wants wake-ups to the microsecond
    bool blocked = false; // the pty's buffer was full at the last write
    for (;;) {
        // -1 means no deadline: nothing is queued, or the pty is full and POLLOUT will wake the
        // loop instead.
        int timeoutUs = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            if (!m_writes.empty() && !blocked)
                timeoutUs = int(std::max<qint64>(0, m_writes.front().dueUs - nowUs()));
        }
        // POLLOUT is asked for only while blocked; otherwise a writable pty would wake the loop
        // continuously.
        pollfd fds[2] = {{m_fd, short(POLLIN | (blocked ? POLLOUT : 0)), 0}, {m_wakeFd, POLLIN, 0}};
        // Splits microseconds into seconds and nanoseconds: 1500000 us gives 1 s and 500000000 ns.
        timespec ts{timeoutUs / 1000000, (timeoutUs % 1000000) * 1000L};
        const int n = ppoll(fds, 2, timeoutUs < 0 ? nullptr : &ts, nullptr);
        // Any error other than an interrupted call ends the thread, after which the waits only
        // time out.
        if (n < 0 && errno != EINTR)
            return;
        // Reading the eventfd resets its counter, so the next ppoll blocks again.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(m_wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN)
            readAvailable();
        else if (fds[0].revents & (POLLHUP | POLLERR))
            usleep(1000); // nobody on the other end yet; don't spin
        if (fds[0].revents & POLLOUT)
            blocked = false;
        if (!blocked) {
            std::lock_guard<std::mutex> lock(m_mutex);
            writeDue(nowUs());
            // A write still due after the pass is taken as a full pty, so the next ppoll waits for
            // POLLOUT rather than a timeout.
            blocked = !m_writes.empty() && m_writes.front().dueUs <= nowUs();
        }
    }
}

void DisplayPeer::readAvailable()
{
    char buffer[4096];
    // One read of at most 4096 bytes per pass; input still waiting makes the next ppoll return at
    // once. Zero or an error records nothing.
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got <= 0)
        return;
    // Stamped before taking the lock, so the time marks arrival, not time spent waiting for the
    // test thread.
    const qint64 at = nowUs();
    std::lock_guard<std::mutex> lock(m_mutex);
    const QByteArray bytes(buffer, int(got));
    m_received.append(bytes);
    m_receivedChunks.append(Chunk{at, bytes});
    m_parseBuffer.append(bytes);
    // Frames are recorded and answered in arrival order while the lock is held, so respond can
    // schedule replies directly.
    for (const Frame& f : peer::takeFrames(m_parseBuffer, at)) {
        m_frames.append(f);
        respond(f);
    }
    m_changed.notify_all();
}

// Called with the mutex held. Stops at the first write the pty cannot take whole; what is
// left of it goes first once the pty has room again.
void DisplayPeer::writeDue(qint64 now)
{
    while (!m_writes.empty() && m_writes.front().dueUs <= now) {
        Write& w = m_writes.front();
        w.started = true;
        // The last piece of a write may be shorter than pieceSize.
        const int piece = std::min(w.pieceSize, w.bytes.size());
        const ssize_t put = write(m_fd, w.bytes.constData(), size_t(piece));
        // A failed write stays at the front, marked started, for the next pass.
        if (put <= 0)
            return;
        const qint64 at = nowUs();
        m_sent.append(Chunk{at, w.bytes.left(int(put))});
        w.bytes.remove(0, int(put));
        // A short write shrinks pieceSize to the rest of the piece, so the remainder goes before
        // any gap: piece 8, put 5, then 3.
        if (put < piece) {
            w.pieceSize = piece - int(put);
            return;
        }
        if (w.bytes.isEmpty())
            m_writes.erase(m_writes.begin());
        else
            w.dueUs = at + w.gapUs; // like a line: a late byte delays the rest, no catching up
    }
    m_changed.notify_all();
}

namespace {

QByteArray newerReply(const Frame& request, const Reply& reply)
{
    // Every kind but Refuse answers with status 0.
    const unsigned char status = reply.kind == Reply::Kind::Refuse ? reply.status : 0x00;
    unsigned char command = request.command();
    // The answer's parameters: the status, then up to the first two request parameters echoed
    // back.
    QByteArray params = QByteArray(1, char(status)) + request.params().left(2);
    if (reply.kind == Reply::Kind::WrongEcho) {
        // With an echoed parameter the first one is inverted; with none the command is raised by
        // one instead, so a request 0xA1 is answered as 0xA2.
        if (params.size() > 1)
            params[1] = char(params.at(1) ^ 0xFF);
        else
            command = static_cast<unsigned char>(command + 1);
    }
    return peer::newerFrame(command, peer::kAnswer, params);
}

QByteArray compatibleReply(const Frame& request, const Reply& reply)
{
    QByteArray header = peer::displayHeader();
    QByteArray payload = request.payload();
    if (reply.kind == Reply::Kind::Refuse)
        header[1] = char(0x11);
    // Flips the lowest bit of the payload's first byte; an empty payload goes back unchanged.
    if (reply.kind == Reply::Kind::WrongEcho && !payload.isEmpty())
        payload[0] = char(payload.at(0) ^ 0x01);
    return peer::compatibleFrame(payload, header);
}

} // namespace

// Called with the mutex held.
void DisplayPeer::respond(const Frame& frame)
{
    // Rules are tried in the order added; only the first match answers, and a matching rule with
    // no replies swallows the frame unanswered.
    for (Rule& rule : m_rules) {
        if (!rule.match(frame))
            continue;
        if (rule.replies.isEmpty())
            return;
        // The reply is picked by hit count, clamped to the last one: with {silent, ack}, hit 0 is
        // silent and hits 1 and later are acked.
        const Reply reply = rule.replies.at(std::min(rule.hits, rule.replies.size() - 1));
        ++rule.hits;
        if (reply.kind == Reply::Kind::Silent)
            return;
        QByteArray bytes = reply.kind == Reply::Kind::Bytes ? reply.bytes
                           : frame.family == Family::Newer ? newerReply(frame, reply)
                                                           : compatibleReply(frame, reply);
        // The damage is applied to a normal acknowledgement, so the echo in it stays right.
        if (reply.kind == Reply::Kind::WrongChecksum)
            bytes = peer::withBadChecksum(bytes);
        if (reply.kind == Reply::Kind::WrongEnd)
            bytes = peer::withBadEnd(bytes);
        // The delay counts from the frame's time stamp rather than from now, so parsing time is
        // not added; a start already past makes the reply due at once.
        const qint64 start = frame.atUs + qint64(reply.delayMs) * 1000;
        // Replies are paced like send() and queue behind any write under way.
        schedule(start, bytes, m_gapUs > 0 ? 1 : bytes.size(), m_gapUs);
        return;
    }
}
