#pragma once

// Serial ports in the vocabulary of the link code: COM port names, device paths formed as
// "\\.\COM<n>", raw 8N1 lines, bytes queued in the driver, and a wait that a close can cut
// short. The handle is null when no port is open and invalidSerialHandle() after a failed
// open, as the callers' state machine expects.

#include <QString>
#include <QStringList>

namespace platform {

struct SerialPort;
using SerialHandle = SerialPort*;

SerialHandle invalidSerialHandle();
inline bool isUsableSerialHandle(SerialHandle h) { return h != nullptr && h != invalidSerialHandle(); }

// Opens the port a device path names ("\\.\COM3" or "COM3"), for reading and writing, for
// this program alone where the device allows it. invalidSerialHandle() when the path maps
// to no port or the port does not open. Bytes the driver held from before are discarded.
SerialHandle openSerialPort(const char* devicePath);

// Speed with 8 data bits, one stop bit, no parity, raw mode, no flow control, and the read
// time-outs. A speed the device refuses is not an error. False when the line is unusable.
bool configureSerialPort(SerialHandle port, int baudRate, int readIntervalTimeoutMs,
                         int readTotalTimeoutMs);

// Bytes received and waiting in the driver; -1 on failure.
int serialBytesQueued(SerialHandle port);

// Reads at most count of the bytes already queued; bytes read, -1 on failure.
int readSerial(SerialHandle port, void* bytes, int count);

// Writes synchronously; bytes written (possibly fewer than asked), -1 when nothing could be
// written.
int writeSerial(SerialHandle port, const void* bytes, int count);

enum class SerialWait { Readable, TimedOut, Closed, Failed };

// Waits up to timeoutMs for received bytes. A close from another thread ends the wait at
// once with Closed.
SerialWait waitSerialReadable(SerialHandle port, int timeoutMs);

// Closes the device and wakes every waiter; the handle stays valid for threads that
// retained it until each has released it.
void closeSerialPort(SerialHandle port);
void retainSerialPort(SerialHandle port);
void releaseSerialPort(SerialHandle port);

// Value for log lines: the descriptor, 0 for null, -1 for the invalid handle.
int serialHandleValue(SerialHandle port);

// The port map. With QUORVEL_SERIAL_DIR set, its entries COM<n> are the ports (each a tty
// or a link to one). Otherwise the ports Qt lists: ttyS<k> is COM<k+1>, and every other
// port (USB adapters and the like), in name order with numbers compared as numbers, takes
// the next numbers after the highest built-in one.
QStringList serialPortNames(); // "COM1", "COM12", ... in no particular order
QString serialPortLocation(const QString& comName); // the tty behind it; "" when none

} // namespace platform
