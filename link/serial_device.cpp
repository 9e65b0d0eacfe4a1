#include "link/serial_device.h"

#include "common/log.h"
#include "platform/thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

COMDEV& g_comDev = *new COMDEV;
std::atomic<int> g_comReaderRunning{1};

namespace {

constexpr int kScratchSize = 300;
// A close wakes the reader at once; this only bounds how long it can miss the run flag.
constexpr int kReaderWaitMs = 1000;
constexpr int kReaderEndWaitMs = 2000;
// A port whose far end went away reports so on every poll; looking again ten times a
// second is soon enough and costs nothing.
constexpr int kHungUpRetryMs = 100;

} // namespace

COMDEV::~COMDEV()
{
    CloseCom();
    waitForReaderToEnd();
}

int COMDEV::OpenCom(const char* devicePath, int baudRate)
{
    if (devicePath == nullptr)
        return -8;

    g_comReaderRunning.store(0, std::memory_order_release);
    wakeReaders();
    if (platform::isUsableSerialHandle(m_hCom))
        platform::closeSerialPort(m_hCom); // wakes the old reader out of its wait
    // The old reader must be gone before the ring is cleared below, or bytes of the old
    // port could land in the fresh ring.
    waitForReaderToEnd();

    m_hCom = platform::openSerialPort(devicePath);
    if (!platform::isUsableSerialHandle(m_hCom)) {
        m_hCom = platform::invalidSerialHandle();
        m_readThreadStarted = false;
        return -9;
    }
    WriteLog("COMDEV::OpenCom", 6, "create read file (%s) OK.", devicePath);

    platform::configureSerialPort(m_hCom, baudRate, 50, 300);

    m_baudRate = baudRate;
    m_parity = 0;
    std::memset(m_ring, 0, sizeof m_ring);
    m_readPos.store(0, std::memory_order_relaxed);
    m_writePos.store(0, std::memory_order_release);
    m_unread.store(0, std::memory_order_release);

    g_comReaderRunning.store(1, std::memory_order_release);
    platform::retainSerialPort(m_hCom);
    m_readerPort.store(m_hCom, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_readersAlive;
    }
    m_readThreadStarted = platform::startThread(&COMDEV::ReadThread, this, &m_readThreadId,
                                                platform::ThreadPriority::Highest) == 0;
    if (!m_readThreadStarted) {
        platform::releaseSerialPort(m_readerPort.exchange(nullptr));
        std::lock_guard<std::mutex> lock(m_waitMutex);
        --m_readersAlive;
    }
    WriteLog("COMDEV::OpenCom", 6, "create readthread success.");
    return 0;
}

int COMDEV::CloseCom()
{
    g_comReaderRunning.store(0, std::memory_order_release);
    wakeReaders();
    if (platform::isUsableSerialHandle(m_hCom))
        platform::closeSerialPort(m_hCom);
    m_hCom = nullptr;
    m_readThreadStarted = false;
    m_baudRate = 115200;
    m_dataBits = 8;
    m_stopBits = '1';
    m_parity = 'N';
    return 0;
}

bool COMDEV::IsOpen() const
{
    return m_hCom != nullptr;
}

int COMDEV::WriteCom(const void* bytes, int count)
{
    if (bytes == nullptr || count < 1 || m_hCom == nullptr)
        return -11;
    const int written = platform::writeSerial(m_hCom, bytes, count);
    return written < 0 ? -11 : written;
}

unsigned COMDEV::ReadThread(void* device)
{
    static const char tag[] = "COMDEV::ReadThread";
    if (device == nullptr) {
        WriteLog(tag, 3, "invalid input parameter!");
        return 0;
    }
    COMDEV* const dev = static_cast<COMDEV*>(device);
    // The port this reader was started for, not the device's current one: a reopen must
    // never let an old reader take bytes from the new port.
    const platform::SerialHandle port = dev->m_readerPort.exchange(nullptr);
    unsigned char scratch[kScratchSize];
    bool hungUp = false; // logged once per hang-up

    while (g_comReaderRunning.load(std::memory_order_acquire) != 0) {
        if (port == nullptr) {
            WriteLog(tag, 7, "read handle is null, so quit");
            break;
        }
        // Unread bytes are never overwritten: while the ring is full, what came in stays in
        // the driver's queue until the consumer has made room.
        const int room = kRingSize - dev->unreadCount();
        if (room <= 0) {
            if (platform::waitSerialReadable(port, 0) == platform::SerialWait::Closed)
                break;
            platform::sleepMs(1);
            continue;
        }
        const platform::SerialWait wait = platform::waitSerialReadable(port, kReaderWaitMs);
        if (wait == platform::SerialWait::Closed)
            break;
        if (wait == platform::SerialWait::TimedOut) {
            hungUp = false;
            continue;
        }
        const int queued = wait == platform::SerialWait::Readable ? platform::serialBytesQueued(port) : -1;
        if (queued < 0) {
            // Hung up (the far end went away) or the status query fails: every poll says so
            // at once, for as long as it lasts.
            if (!hungUp)
                WriteLog(tag, 3, "port hung up or its status cannot be read; looking again every %d ms",
                         kHungUpRetryMs);
            hungUp = true;
            dev->m_hungUpPolls.fetch_add(1, std::memory_order_relaxed);
            dev->pauseReader(kHungUpRetryMs);
            continue;
        }
        if (queued == 0) {
            platform::sleepMs(1); // an empty poll is polled again shortly
            continue;
        }
        std::memset(scratch, 0, sizeof scratch);
        const int got = platform::readSerial(port, scratch, std::min({queued, kMaxReadChunk, room}));
        WriteLog(tag, 7, "get[%d],start[%d],end[%d] (%02x %02x %02x %02x %02x %02x)", got,
                 dev->readPosition(), dev->writePosition(), scratch[0], scratch[1], scratch[2],
                 scratch[3], scratch[4], scratch[5]);
        if (got <= 0) {
            platform::sleepMs(1);
            continue;
        }
        hungUp = false;
        dev->appendToRing(scratch, got);
        WriteLog(tag, 7, "reallen[%d], start[%d], end[%d]", dev->unreadCount(), dev->readPosition(),
                 dev->writePosition());
    }

    platform::releaseSerialPort(port);
    std::lock_guard<std::mutex> lock(dev->m_waitMutex);
    --dev->m_readersAlive;
    dev->m_readerEnded.notify_all();
    return 0;
}

void COMDEV::appendToRing(const unsigned char* bytes, int count)
{
    const int at = m_writePos.load(std::memory_order_relaxed);
    if (at + count < kRingSize) {
        std::memcpy(m_ring + at, bytes, size_t(count));
        m_writePos.store(at + count, std::memory_order_release);
    } else {
        const int first = kRingSize - at;
        std::memcpy(m_ring + at, bytes, size_t(first));
        std::memcpy(m_ring, bytes + first, size_t(count - first));
        m_writePos.store(count - first, std::memory_order_release);
    }
    m_unread.fetch_add(count, std::memory_order_acq_rel);
    m_arrivals.fetch_add(1, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> lock(m_waitMutex); // a waiter between test and sleep sees it
    }
    m_bytesArrived.notify_all();
}

int COMDEV::startFramedRead(const FramedRead& read, unsigned char* buffer, int size, int& unread)
{
    if (buffer == nullptr || size < 1)
        return -1;
    if (!platform::isUsableSerialHandle(m_hCom)) {
        WriteLog(read.tag, 3, "read handle[%d] is invalid", platform::serialHandleValue(m_hCom));
        return read.closedResult;
    }
    if (!waitForUnread(read.minUnread, read.waitMs))
        return read.timeoutResult;

    // The count is raised only after the bytes it covers are in the ring, so these are
    // all there; later bytes wait for the next call.
    unread = unreadCount();
    if (size > unread)
        WriteLog(read.tag, 7, "nReadLen[%d],reallen[%d]", size, unread);
    return 0;
}

int COMDEV::copyOut(unsigned char* buffer, int count)
{
    const int at = readPosition();
    const int first = std::min(count, kRingSize - at);
    std::memcpy(buffer, m_ring + at, size_t(first));
    std::memcpy(buffer + first, m_ring, size_t(count - first));
    drop(count);
    return count;
}

void COMDEV::drop(int count)
{
    m_readPos.store((readPosition() + count) % kRingSize, std::memory_order_relaxed);
    m_unread.fetch_sub(count, std::memory_order_acq_rel);
}

bool COMDEV::waitForUnread(int atLeast, int timeoutMs)
{
    if (unreadCount() >= atLeast)
        return true;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    return m_bytesArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return unreadCount() >= atLeast; });
}

void COMDEV::Nudge()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_arrivals.fetch_add(1, std::memory_order_acq_rel);
    }
    m_bytesArrived.notify_all();
}

void COMDEV::WaitForArrival(unsigned seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_bytesArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return ArrivalCount() != seen; });
}

void COMDEV::pauseReader(int ms)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_readerWake.wait_for(lock, std::chrono::milliseconds(ms),
                          [] { return g_comReaderRunning.load(std::memory_order_acquire) == 0; });
}

void COMDEV::wakeReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex); // a reader between test and sleep sees it
    }
    m_readerWake.notify_all();
}

void COMDEV::waitForReaderToEnd()
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_readerEnded.wait_for(lock, std::chrono::milliseconds(kReaderEndWaitMs),
                           [this] { return m_readersAlive == 0; });
}

int Com_MakeDeviceName(int portNumber, char output[256])
{
    if (portNumber < 0 || output == nullptr)
        return -11;
    std::memset(output, 0, 256);
    if (portNumber > 0)
        std::snprintf(output, 256, "\\\\.\\%s%d", "COM", portNumber);
    return 0;
}
