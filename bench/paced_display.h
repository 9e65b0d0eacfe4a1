#pragma once

// The display end of a pseudo-terminal for the transfer benchmark, paced as a serial line
// paces it: a request has crossed the line only after the wire time of its bytes, the
// acknowledgement starts then, and each of its bytes is due at a fixed time from that start.
// A late wake-up writes everything that has fallen due in one write and moves no later
// byte, so the peer's own lateness never adds up over a frame; what is left of it is
// recorded per exchange.
//
//   PacedDisplay display(pty.masterFd(), 115200);  // acknowledges every newer request
//   ... run the transfer ...
//   display.stop();
//   for (const PacedDisplay::Exchange& e : display.exchanges()) ...
//
// The peer's thread asks for real-time scheduling and spins the last stretch before an
// answer's last byte: the display is a machine of its own, and the processor's load or a
// slow timer wake-up should show up as little as it can as lateness of the display.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <thread>
#include <vector>

class PacedDisplay
{
public:
    struct Exchange {
        int requestBytes = 0;
        int answerBytes = 0;
        bool repeated = false;      // the same request as the one before: a try again
        qint64 requestSeenNs = 0;   // the read that completed the request
        qint64 answerDueNs = 0;     // the answer's last byte on an exact line
        qint64 answerWrittenNs = 0; // the write that carried it returned
    };

    PacedDisplay(int masterFd, int baudRate);
    ~PacedDisplay();
    PacedDisplay(const PacedDisplay&) = delete;
    PacedDisplay& operator=(const PacedDisplay&) = delete;

    static qint64 nowNs();
    qint64 byteNs(qint64 count) const { return count * 10 * 1000000000LL / m_baud; }

    // Waits until every answer is out, then ends the peer's thread. The two below are
    // read after it.
    void stop();
    const QList<Exchange>& exchanges() const { return m_exchanges; }
    bool realTime() const { return m_realTime; }

private:
    void run();
    void readAvailable();
    void writeDue();

    const int m_fd;
    const int m_baud;
    std::atomic<bool> m_stop{false};
    bool m_realTime = false;

    // Owned by the peer's thread. Bytes not written yet, each with its due time and, for
    // the last byte of an answer, the exchange it ends (-1 otherwise).
    QByteArray m_parseBuffer;
    QByteArray m_lastRequest;
    qint64 m_inLineFreeNs = 0;  // the request direction's line is idle from then
    qint64 m_outLineFreeNs = 0; // the answer direction's
    QByteArray m_out;
    std::vector<qint64> m_dueNs;
    std::vector<int> m_ends;

    QList<Exchange> m_exchanges;
    std::thread m_thread;
};
