#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace platform {

// Reader threads keep their own reference, so a close never frees what a waiter still
// looks at, and the descriptor is never read after it was closed (its number may already
// belong to the next port).
struct SerialPort {
    std::mutex mutex; // guards fd against a close between the closed test and the call
    int fd = -1;
    int wakeFd = -1;
    std::atomic<bool> closed{false};
    std::atomic<int> refs{1};
};

namespace {

const char kDevicePrefix[] = "\\\\.\\";

speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

QString comNameOf(const char* devicePath)
{
    QString path = QString::fromUtf8(devicePath);
    if (path.startsWith(QLatin1String(kDevicePrefix)))
        path = path.mid(int(sizeof kDevicePrefix) - 1);
    return path;
}

} // namespace

SerialHandle invalidSerialHandle()
{
    return reinterpret_cast<SerialHandle>(~std::uintptr_t(0));
}

SerialHandle openSerialPort(const char* devicePath)
{
    if (devicePath == nullptr)
        return invalidSerialHandle();
    const QString location = serialPortLocation(comNameOf(devicePath));
    if (location.isEmpty())
        return invalidSerialHandle();
    // Non-blocking for the open alone, so a line without carrier cannot hold it up.
    const int fd = ::open(location.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return invalidSerialHandle();
    if (!isatty(fd)) {
        ::close(fd);
        return invalidSerialHandle();
    }
    ioctl(fd, TIOCEXCL); // refused by some devices; then the line is shared, as before
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    tcflush(fd, TCIOFLUSH); // a fresh port starts empty, as it does on the system this mimics
    auto* port = new SerialPort;
    port->fd = fd;
    port->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return port;
}

bool configureSerialPort(SerialHandle port, int baudRate, int readIntervalTimeoutMs,
                         int readTotalTimeoutMs)
{
    (void)readIntervalTimeoutMs; // only whole-queue reads are made: no inter-byte gap to time
    if (!isUsableSerialHandle(port))
        return false;
    termios t{};
    if (tcgetattr(port->fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = static_cast<cc_t>(readTotalTimeoutMs > 0 ? (readTotalTimeoutMs + 99) / 100 : 0);
    const speed_t speed = speedOf(baudRate);
    if (speed != B0)
        cfsetspeed(&t, speed);
    return tcsetattr(port->fd, TCSANOW, &t) == 0;
}

int serialBytesQueued(SerialHandle port)
{
    if (!isUsableSerialHandle(port))
        return -1;
    std::lock_guard<std::mutex> lock(port->mutex);
    int queued = 0;
    if (port->closed || ioctl(port->fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

int readSerial(SerialHandle port, void* bytes, int count)
{
    if (!isUsableSerialHandle(port) || bytes == nullptr || count < 1)
        return -1;
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->closed)
        return -1;
    const ssize_t got = ::read(port->fd, bytes, size_t(count));
    return got < 0 ? -1 : int(got);
}

int writeSerial(SerialHandle port, const void* bytes, int count)
{
    if (!isUsableSerialHandle(port) || bytes == nullptr || count < 1 || port->closed)
        return -1;
    const char* at = static_cast<const char*>(bytes);
    int written = 0;
    while (written < count) {
        const ssize_t put = ::write(port->fd, at + written, size_t(count - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += int(put);
    }
    return written > 0 ? written : -1;
}

SerialWait waitSerialReadable(SerialHandle port, int timeoutMs)
{
    if (!isUsableSerialHandle(port))
        return SerialWait::Failed;
    if (port->closed)
        return SerialWait::Closed;
    // A descriptor closed meanwhile stays watched by this poll until it returns, and the
    // close always raises the wake counter, so the wait cannot outlive the port.
    pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (port->closed)
        return SerialWait::Closed;
    if (n == 0 || (n < 0 && errno == EINTR))
        return SerialWait::TimedOut;
    if (n < 0 || !(fds[0].revents & POLLIN))
        return SerialWait::Failed;
    return SerialWait::Readable;
}

void closeSerialPort(SerialHandle port)
{
    if (!isUsableSerialHandle(port))
        return;
    {
        std::lock_guard<std::mutex> lock(port->mutex);
        if (!port->closed.exchange(true)) {
            ioctl(port->fd, TIOCNXCL); // the tty may outlive this descriptor
            ::close(port->fd);
        }
    }
    const std::uint64_t one = 1;
    (void)!::write(port->wakeFd, &one, sizeof one);
    releaseSerialPort(port);
}

void retainSerialPort(SerialHandle port)
{
    if (isUsableSerialHandle(port))
        port->refs.fetch_add(1, std::memory_order_relaxed);
}

void releaseSerialPort(SerialHandle port)
{
    if (!isUsableSerialHandle(port) || port->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!port->closed) {
        ioctl(port->fd, TIOCNXCL);
        ::close(port->fd);
    }
    ::close(port->wakeFd);
    delete port;
}

int serialHandleValue(SerialHandle port)
{
    if (port == nullptr)
        return 0;
    return port == invalidSerialHandle() ? -1 : port->fd;
}

} // namespace platform
