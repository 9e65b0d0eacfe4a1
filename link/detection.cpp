#include "link/display_protocol.h"

#include "common/config.h"
#include "common/hex_format.h"
#include "common/log.h"
#include "common/work_thread.h"
#include "link/compatible_handshake.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/serial_port.h"
#include "platform/thread.h"

#include <QDebug>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kProbeBaudRate = 115200;
constexpr int kMissesPerProbe = 5;

// A port whose writes never succeed, or that keeps sending frames that are not the answer,
// would hold a probe for ever: every kStrikesPerMiss such events count as one miss.
constexpr int kStrikesPerMiss = 20;

// The firmware-status request 93 A0, written with its trailing pad byte.
constexpr unsigned char kFirmwareRequest[13] = {0x7F, 0x09, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                                0xFF, 0x93, 0xA0, 0xEF, 0xCF, 0x00};

// Writes the line to the log and the same text to the debug stream.
void logBoth(const char* tag, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

void logBoth(const char* tag, int level, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteLog(tag, level, "%s", text);
    qDebug("%s", text);
}

bool isFirmwareAnswer(const unsigned char* frame)
{
    const unsigned char expected[] = {0x7F, 0x99, 0xA2, 0xB3, 0xC4, 0x02, 0xFF, 0x93, 0xA1, 0x00};
    return frame[0] == expected[0] && std::memcmp(frame + 2, expected + 1, sizeof expected - 1) == 0;
}

// Counts misses of one probe; strikes (failed writes, foreign frames) add up to misses.
class MissCounter
{
public:
    int attempt() const { return m_attempt; }
    bool exhausted() const { return m_attempt > kMissesPerProbe; }

    // A miss: true while the probe goes on, after the probe's pause.
    bool miss()
    {
        ++m_attempt;
        m_strikes = 0;
        if (exhausted())
            return false;
        platform::sleepMs(10);
        return true;
    }

    // A strike: true when it completed a miss (and the probe then goes on only while
    // miss() allowed it, see exhausted()).
    bool strike()
    {
        if (++m_strikes < kStrikesPerMiss)
            return false;
        miss();
        return true;
    }

private:
    int m_attempt = 1;
    int m_strikes = 0;
};

bool nothingWritten(int written)
{
    return written == 0;
}

bool nothingOrFailed(int written)
{
    return written <= 0;
}

// Writes a probe frame, again at once while failed() says the write did not go out, each
// failure a strike (logged when a line is given); false when the failures made a miss.
bool writeProbe(const unsigned char* frame, int length, MissCounter& misses, bool (*failed)(int),
                const char* failureLine)
{
    while (failed(g_comDev.WriteCom(frame, length))) {
        if (failureLine != nullptr)
            logBoth("get_handshake_status", 6, "%s[%d].", failureLine, misses.attempt());
        if (misses.strike())
            return false;
    }
    return true;
}

// Newer-family probe: the firmware-status request, five misses at most.
void probeNewerFamily()
{
    const char* const tag = "get_handshake_status";
    MissCounter misses;
    while (!misses.exhausted()) {
        if (g_firmwareCheckPending.load(std::memory_order_acquire) == 1) {
            if (!writeProbe(kFirmwareRequest, sizeof kFirmwareRequest, misses, nothingWritten, nullptr))
                continue;
            logBoth(tag, 6, "[%d]Write request check ty4 firmware status commands success.",
                    misses.attempt());
            platform::sleepMs(100);
        }

        unsigned char buffer[64];
        std::memset(buffer, 0, sizeof buffer);
        const int read = g_comDev.ReadComByHeader(buffer, sizeof buffer);
        if (read <= 0) {
            misses.miss();
            continue;
        }
        logBoth(tag, 6, " ==> handshake_status get data(%s)", FormatHex(buffer, 16));
        if (isFirmwareAnswer(buffer)) {
            WriteLog(tag, 6, "Received Ty4 Firmware check echo from Android.");
            PUB_SS->PostTy4FirmwareCheck();
            g_firmwareCheckPending.store(-1, std::memory_order_release);
            return;
        }
        misses.strike();
    }
}

// Compatible-family probe: the handshake, five misses at most.
void probeCompatibleFamily()
{
    const char* const tag = "get_handshake_status";
    const auto& handshake = HandshakeFrame();
    MissCounter misses;
    while (!misses.exhausted()) {
        if (g_handshakePending.load(std::memory_order_acquire) == 1) {
            if (!writeProbe(handshake.data(), kHandshakeFrameSize, misses, nothingOrFailed,
                            "[Compatible Mode]: Ops write handshake to Android failed"))
                continue;
            platform::sleepMs(100);
        }

        unsigned char buffer[256];
        std::memset(buffer, 0, sizeof buffer);
        const int read = g_comDev.ReadRa2Ra3ComByHeader(buffer, sizeof buffer);
        if (read <= 0) {
            misses.miss();
            continue;
        }
        if (TakeCompatibleFrame(tag, buffer, read))
            return;
        if (misses.strike())
            continue;
        platform::sleepMs(20);
    }
}

HandshakeResult* makeResult(int status, int port)
{
    return new HandshakeResult{status, port};
}

int portNumberOf(const QString& name)
{
    int start = name.size();
    while (start > 0 && name.at(start - 1).isDigit() && name.at(start - 1).unicode() < 0x80)
        --start;
    return name.mid(start).toInt(); // no final digits: 0, whose device path never opens
}

// Starts the protocol thread of a family and logs the outcome.
void startProtocolThread(WorkThreadEntry entry, const char* successLine, const char* successDebugLine,
                         const char* failureLine)
{
    unsigned threadId = 0;
    if (CreateWorkThread(&threadId, entry, nullptr) == 0) {
        WriteLog("distinguish_device", 3, "%s", successLine);
        qDebug("%s", successDebugLine);
    } else {
        logBoth("distinguish_device", 3, "%s", failureLine);
    }
}

void startNewerThread()
{
    const char* const success = "+++++++++++++++create ty4 ops_com_thread success+++++++++++++++";
    startProtocolThread(OpsCom_ThreadFn, success, success,
                        "++++++++++++++create ty4 ops_com_thread failed++++++++++++++");
}

void startCompatibleThread()
{
    startProtocolThread(Ra2Ra3OpsCom_ThreadFn,
                        "++++++++++create Compatible Mode ops_com_thread success++++++++++",
                        "++++++++++create Compatible Mode ops_com_thread success+++++++++++",
                        "+++++++++++create Compatible Mode ops_com_thread failed++++++++++");
}

void reportOpenTwice()
{
    PUB_SS->PostOpenComSuccess();
    platform::sleepMs(100);
    PUB_SS->PostOpenComSuccess();
}

} // namespace

QStringList get_serial_port_names()
{
    QStringList names = platform::serialPortNames();
    std::sort(names.begin(), names.end()); // by UTF-16 units: COM1, COM10, COM11, COM2
    return names;
}

HandshakeResult* get_handshake_status()
{
    const char* const tag = "get_handshake_status";
    for (const QString& name : get_serial_port_names()) {
        const int port = portNumberOf(name);
        const QByteArray nameText = name.toUtf8();
        WriteLog(tag, 6, "==>INDEX[%d]: SERIAL DEVICE (%s)", port, nameText.constData());
        qDebug("==>INDEX[%d]: SERIAL DEVICE (%s)", port, nameText.constData());
        comNo = port;
        baudRate = kProbeBaudRate;
        char devicePath[256];
        Com_MakeDeviceName(comNo, devicePath);

        if (g_comDev.IsOpen()) {
            g_comDev.CloseCom();
            platform::sleepMs(200);
        }
        if (g_comDev.OpenCom(devicePath, baudRate) != 0) {
            WriteLog(tag, 3, "==>Open comport(%d)[%s] failed", comNo, devicePath);
            g_comDev.CloseCom();
            platform::sleepMs(100);
            continue;
        }
        WriteLog(tag, 3, "==>Open com (%s) [%d] success", devicePath, baudRate);

        probeNewerFamily();
        if (g_isNewerSeries.load(std::memory_order_acquire) ||
            g_firmwareCheckPending.load(std::memory_order_acquire) == -1) {
            logBoth(tag, 6, "Ty4+++Handshake Status:[%d] [%d]", 0, port);
            return makeResult(0, port);
        }

        probeCompatibleFamily();
        if (g_handshakePending.load(std::memory_order_acquire) == -1) {
            logBoth(tag, 6, "Ra2/Ra3+++Handshake Status:[%d] [%d]", 1, port);
            return makeResult(1, port);
        }

        g_comDev.CloseCom();
        platform::sleepMs(100);
    }
    logBoth(tag, 6, "ERROR+++Handshake Status:[%d] [%d]", -1, -1);
    return makeResult(-1, -1);
}

unsigned distinguish_device(void*)
{
    const char* const tag = "distinguish_device";
    HandshakeResult* result = get_handshake_status();
    logBoth(tag, 6, "Handshake Status:[%d] [%d]\n", result->status, result->port);

    switch (result->status) {
    case 0:
        reportOpenTwice();
        startNewerThread();
        break;
    case 1:
        reportOpenTwice();
        startCompatibleThread();
        break;
    default: {
        comNo = 1;
        baudRate = kProbeBaudRate;
        char devicePath[256];
        Com_MakeDeviceName(comNo, devicePath);
        if (g_comDev.IsOpen()) {
            g_comDev.CloseCom();
            platform::sleepMs(100);
        }
        if (g_comDev.OpenCom(devicePath, baudRate) != 0) {
            PUB_SS->PostOpenComFailed();
        } else {
            PUB_SS->PostOpenComSuccess();
            logBoth(tag, 6, "NOT Ra2/Ra3 Ty4 SELECT COM[%d](%s)", comNo, devicePath);
        }
        platform::sleepMs(100);
        startCompatibleThread();
        break;
    }
    }

    delete result;
    return 0;
}
