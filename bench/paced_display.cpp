#include "bench/paced_display.h"

#include "tests/support/peer_frames.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr qint64 kIdlePollNs = 5 * 1000000LL; // how soon stop() is noticed
// A timer wake-up comes tens to hundreds of microseconds late, and the answer's last byte
// is what the program waits for: for that byte the peer wakes this much early and spins.
constexpr qint64 kSpinNs = 200 * 1000;

// The display's acknowledgement: status 00 and the request's first two parameter bytes.
QByteArray acknowledgement(const peer::Frame& request)
{
    return peer::newerFrame(request.command(), peer::kAnswer, QByteArray(1, '\0') + request.params().left(2));
}

} // namespace

PacedDisplay::PacedDisplay(int masterFd, int baudRate) : m_fd(masterFd), m_baud(baudRate)
{
    m_thread = std::thread([this] { run(); });
}

PacedDisplay::~PacedDisplay()
{
    stop();
}

qint64 PacedDisplay::nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void PacedDisplay::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void PacedDisplay::run()
{
    prctl(PR_SET_TIMERSLACK, 1UL);
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    m_realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

    bool blocked = false; // the pty took only part of the last write
    for (;;) {
        if (m_stop && m_out.isEmpty())
            return;
        qint64 waitNs = kIdlePollNs;
        if (!m_out.isEmpty() && !blocked) {
            const qint64 wakeNs = m_dueNs.front() - (m_ends.front() >= 0 ? kSpinNs : 0);
            waitNs = std::min(waitNs, std::max<qint64>(0, wakeNs - nowNs()));
        }
        pollfd fd{m_fd, short(POLLIN | (blocked ? POLLOUT : 0)), 0};
        const timespec ts{time_t(waitNs / 1000000000LL), long(waitNs % 1000000000LL)};
        if (ppoll(&fd, 1, &ts, nullptr) < 0 && errno != EINTR)
            return;
        if (fd.revents & POLLIN)
            readAvailable();
        else if (fd.revents & (POLLHUP | POLLERR))
            usleep(1000); // nobody on the other end yet; don't spin
        if (fd.revents & POLLOUT)
            blocked = false;
        if (!blocked && !m_out.isEmpty() && m_ends.front() >= 0 && m_dueNs.front() - nowNs() <= kSpinNs)
            while (nowNs() < m_dueNs.front()) {
            }
        if (!blocked && !m_out.isEmpty() && m_dueNs.front() <= nowNs()) {
            writeDue();
            blocked = !m_out.isEmpty() && m_dueNs.front() <= nowNs();
        }
    }
}

// The pty hands over the program's write at once; on the line its bytes follow one another
// from the moment of the write (or from the end of earlier ones still crossing).
void PacedDisplay::readAvailable()
{
    char buffer[4096];
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got <= 0)
        return;
    const qint64 seen = nowNs();
    m_inLineFreeNs = std::max(m_inLineFreeNs, seen) + byteNs(got);
    m_parseBuffer.append(buffer, int(got));
    for (const peer::Frame& f : peer::takeFrames(m_parseBuffer, m_inLineFreeNs)) {
        if (f.family != peer::Family::Newer || f.type() != peer::kRequest)
            continue;
        const QByteArray answer = acknowledgement(f);
        const qint64 start = std::max(f.atUs, m_outLineFreeNs); // atUs holds our ns stamp
        for (int i = 0; i < answer.size(); ++i) {
            m_dueNs.push_back(start + byteNs(i + 1));
            m_ends.push_back(i + 1 == answer.size() ? m_exchanges.size() : -1);
        }
        m_out.append(answer);
        m_outLineFreeNs = start + byteNs(answer.size());
        Exchange e;
        e.requestBytes = f.bytes.size();
        e.answerBytes = answer.size();
        e.repeated = f.bytes == m_lastRequest;
        m_lastRequest = f.bytes;
        e.requestSeenNs = seen;
        e.answerDueNs = m_outLineFreeNs;
        m_exchanges.append(e);
    }
}

// Everything due goes in one write; what the pty does not take stays due as it was.
void PacedDisplay::writeDue()
{
    const qint64 now = nowNs();
    const int due = int(std::upper_bound(m_dueNs.begin(), m_dueNs.end(), now) - m_dueNs.begin());
    const ssize_t put = write(m_fd, m_out.constData(), size_t(due));
    if (put <= 0)
        return;
    const qint64 at = nowNs();
    for (int i = 0; i < int(put); ++i)
        if (m_ends[size_t(i)] >= 0)
            m_exchanges[m_ends[size_t(i)]].answerWrittenNs = at;
    m_out.remove(0, int(put));
    m_dueNs.erase(m_dueNs.begin(), m_dueNs.begin() + put);
    m_ends.erase(m_ends.begin(), m_ends.begin() + put);
}
