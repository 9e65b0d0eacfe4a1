#pragma once

// The serial device: one open port, its reader thread and the 3000-byte receive ring.
// The ring has one producer (the reader thread: bytes, then the write position) and one
// consumer at a time (the thread running the framed reads: the read position); the unread
// count is changed by both, atomically.

#include "platform/serial_port.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class COMDEV
{
public:
    static constexpr int kRingSize = 3000;
    static constexpr int kMaxReadChunk = 120;

    COMDEV() = default;
    ~COMDEV(); // closes the port and waits for its reader, so the ring outlives it
    COMDEV(const COMDEV&) = delete;
    COMDEV& operator=(const COMDEV&) = delete;

    int OpenCom(const char* devicePath, int baudRate); // 0; -9 did not open; -8 no path
    int CloseCom();                                    // always 0
    bool IsOpen() const;                               // also true after a failed open
    int WriteCom(const void* bytes, int count);        // bytes written, or -11
    static unsigned ReadThread(void* device);

    // Framed reads (newer family / compatible family); see display_protocol.h.
    int ReadComByHeader(unsigned char* buffer, int size);
    int ReadRa2Ra3ComByHeader(unsigned char* buffer, int size);

    // Bytes-arrived counter and a wait on it: the framed exchanges' short pauses end as
    // soon as the reader brings bytes. WaitForArrival returns when the counter is no longer
    // seen, or after timeoutMs.
    unsigned ArrivalCount() const { return m_arrivals.load(std::memory_order_acquire); }
    void WaitForArrival(unsigned seen, int timeoutMs);
    // Ends every WaitForArrival at once, as an arrival does, so that a thread waiting for
    // the line also wakes for work handed to it; the ring is not touched.
    void Nudge();

    // Read-only views of the state, for log lines and tests.
    int unreadCount() const { return m_unread.load(std::memory_order_acquire); }
    int readPosition() const { return m_readPos.load(std::memory_order_relaxed); }
    int writePosition() const { return m_writePos.load(std::memory_order_acquire); }
    int baudRate() const { return m_baudRate; }
    int dataBits() const { return m_dataBits; }
    char stopBits() const { return m_stopBits; }
    char parity() const { return m_parity; }
    unsigned readThreadId() const { return m_readThreadId; }
    // Polls of the reader that found the port hung up or its status unreadable.
    unsigned hungUpPolls() const { return m_hungUpPolls.load(std::memory_order_relaxed); }

private:
    struct FramedRead {
        const char* tag;
        int minUnread; // bytes the read waits for
        int waitMs;
        int closedResult;
        int timeoutResult;
    };
    // The steps both families' framed reads share: arguments, the port and the wait.
    // Returns the read's result when these decide it; otherwise 0, with unread set to the
    // bytes the read may look at, counted from the read position in arrival order (across
    // the ring's end too).
    int startFramedRead(const FramedRead& read, unsigned char* buffer, int size, int& unread);
    void appendToRing(const unsigned char* bytes, int count);
    int copyOut(unsigned char* buffer, int count);
    void drop(int count);
    unsigned char ringAt(int offset) const { return m_ring[(readPosition() + offset) % kRingSize]; }
    bool waitForUnread(int atLeast, int timeoutMs);
    void waitForReaderToEnd();
    void pauseReader(int ms); // ends early when the readers are told to stop
    void wakeReaders();

    platform::SerialHandle m_hCom = nullptr; // null closed; invalid after a failed open
    bool m_readThreadStarted = false;        // a reader runs for the port of the last open
    std::atomic<int> m_unread{0};
    unsigned m_readThreadId = 0;
    int m_baudRate = 0;
    int m_dataBits = 0;
    char m_stopBits = 0;
    char m_parity = 0;
    unsigned char m_ring[kRingSize] = {};
    std::atomic<int> m_readPos{0}; // written by the consumer only; atomic for the reader's log
    std::atomic<int> m_writePos{0};
    std::atomic<unsigned> m_arrivals{0};

    // The consumer's waits end as soon as the reader brings bytes, instead of napping.
    std::mutex m_waitMutex;
    std::condition_variable m_bytesArrived;
    int m_readersAlive = 0;                        // guarded by m_waitMutex
    std::condition_variable m_readerEnded;
    std::condition_variable m_readerWake;
    std::atomic<unsigned> m_hungUpPolls{0};
    std::atomic<platform::SerialHandle> m_readerPort{nullptr}; // handed to the next reader
};

// The one device. Never destroyed: worker threads may use it while the process ends.
extern COMDEV& g_comDev;

// Run flag of every reader thread; 0 tells all of them to end.
extern std::atomic<int> g_comReaderRunning;

// "\\.\COM<n>" into a 256-byte output; "" for 0; -11 for a negative number or null output.
int Com_MakeDeviceName(int portNumber, char output[256]);
