// The newer family's list transfer and single delete: stop-and-wait commands, each
// acknowledged by the display before the next one goes out.

#include "common/hex_format.h"
#include "common/log.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/thread.h"

#include <cstring>

namespace {

enum Command : unsigned char {
    kStartOfTransfer = 0xAB,
    kFileName = 0xAC,
    kContentPacket = 0xAD,
    kEndOfEntry = 0xAE,
    kEndOfTransfer = 0xAF,
    kDeleteEntry = 0x91,
};

constexpr int kFrameBufferSize = 64;
constexpr int kPacketBytes = 50;
constexpr int kMaxNameBytes = 50;
constexpr int kTries = 3;

using FrameBuffer = unsigned char[kFrameBufferSize];

// Request frame with a two-byte number (low byte first) and up to 50 data bytes. The whole
// buffer is cleared first, since some log lines dump all of it. Returns the frame length.
int BuildRequest(FrameBuffer& frame, unsigned char command, int number, const char* data, int dataLength)
{
    static const unsigned char kFixed[] = {0x99, 0xA2, 0xB3, 0xC4, 0x02, 0xFF};
    std::memset(frame, 0, kFrameBufferSize);
    const int len = 11 + dataLength; // everything from the LEN byte to the last parameter
    frame[0] = 0x7F;
    frame[1] = static_cast<unsigned char>(len);
    std::memcpy(frame + 2, kFixed, sizeof kFixed);
    frame[8] = command;
    frame[9] = 0xA0;
    frame[10] = static_cast<unsigned char>(number & 0xFF);
    frame[11] = static_cast<unsigned char>((number >> 8) & 0xFF);
    if (dataLength > 0)
        std::memcpy(frame + 12, data, static_cast<size_t>(dataLength));
    unsigned sum = 0;
    for (int i = 1; i <= len; ++i)
        sum += frame[i];
    frame[len + 1] = static_cast<unsigned char>(sum & 0xFF);
    frame[len + 2] = 0xCF;
    return len + 3;
}

int PacketCount(int bytes)
{
    return (bytes + kPacketBytes - 1) / kPacketBytes;
}

// Every command gets its own three tries, 1 ms after each failed one.
bool SendAcknowledged(COMDEV* device, unsigned char command, int number, const char* data, int dataLength)
{
    FrameBuffer frame;
    const int length = BuildRequest(frame, command, number, data, dataLength);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (Com_Write(device, frame, length) == 0)
            return true;
        platform::sleepMs(1);
    }
    return false;
}

int FinishTransfer(int status)
{
    g_transferStatus = status;
    WriteLog("Ops_WriteFiles", 6, "======Write status(%d)===== ", status);
    return status;
}

// The user interface tells the user why the entry did not go.
void ReportLongName()
{
    PUB_SS->PostFileNameTooLong();
    platform::sleepMs(100);
}

int RefuseLongName(int status)
{
    g_transferStatus = status;
    ReportLongName();
    return status;
}

void LogNameLength(const char* function, int step, int length)
{
    WriteLog(function, 6,
             "%d.///////////////////////////////////////////file name length:[%d]"
             "////////////////////////////////////",
             step, length);
}

} // namespace

int Ops_WriteFiles(COMDEV* device)
{
    if (device == nullptr) {
        WriteLog("Ops_WriteFiles", 6, "======Com dev not found===== ");
        return -11;
    }
    // The list as handed over when the transfer starts; a later hand-over waits its turn:
    // its request stays raised (OPS_EndListRequest) and the next pass sends it.
    const auto handover = g_appListHandover.load();
    g_transferHandover = handover->sequence;
    const int count = handover->count;

    if (!SendAcknowledged(device, kStartOfTransfer, count, nullptr, 0))
        return FinishTransfer(1);

    g_totalPkgNum = 0;
    for (int k = 0; k < count; ++k)
        g_totalPkgNum += PacketCount(handover->contents.value(k).size());
    PUB_SS->PostTotalPkgNum(g_totalPkgNum, handover->sequence);
    WriteLog("Ops_WriteFiles", 6, "PUB_SS->>PostTotalPkgNum: (%d)", g_totalPkgNum);
    g_currentPkgNum = 0;

    for (int k = 0; k < count; ++k) {
        // value() rather than at(): a count larger than the lists must not read past them.
        const CharList name = handover->names.value(k);
        const CharList content = handover->contents.value(k);
        const int packets = PacketCount(content.size());

        WriteLog("Ops_WriteFiles", 6, "++++++++++++Strat sending file names");
        LogNameLength("Ops_WriteFiles", 1, name.size());
        if (name.size() > kMaxNameBytes)
            return RefuseLongName(-100);
        if (!SendAcknowledged(device, kFileName, packets, name.constData(), name.size()))
            return FinishTransfer(2);

        WriteLog("Ops_WriteFiles", 6, "++++++++++++Strat sending file content");
        for (int i = 0; i < packets; ++i) {
            const int offset = i * kPacketBytes;
            const int bytes = qMin(kPacketBytes, content.size() - offset);
            if (!SendAcknowledged(device, kContentPacket, i, content.constData() + offset, bytes))
                return FinishTransfer(3);
            PUB_SS->PostCurrentPkgNum(++g_currentPkgNum, handover->sequence);
        }

        WriteLog("Ops_WriteFiles", 6, " ++++++++++++Strat sending tanslate file stop commands");
        LogNameLength("Ops_WriteFiles", 2, name.size());
        if (name.size() > kMaxNameBytes)
            return RefuseLongName(-200);
        if (!SendAcknowledged(device, kEndOfEntry, packets, name.constData(), name.size()))
            return FinishTransfer(4);
    }

    WriteLog("Ops_WriteFiles", 6, " ++++++++++++++Start sending stop command");
    if (!SendAcknowledged(device, kEndOfTransfer, count, nullptr, 0))
        return FinishTransfer(5);
    return FinishTransfer(0);
}

int OPS_DeleteSingleAppFromAndroid(QString name)
{
    if (name.isEmpty())
        return -1;
    const QByteArray bytes = name.toUtf8();
    LogNameLength("OPS_DeleteSingleAppFromAndroid", 1, bytes.size());
    if (bytes.size() > kMaxNameBytes) {
        ReportLongName();
        return -100;
    }

    FrameBuffer frame;
    const int length = BuildRequest(frame, kDeleteEntry, PacketCount(bytes.size()), bytes.constData(), bytes.size());
    WriteLog("OPS_DeleteSingleAppFromAndroid", 6, "  Send Delete An App Commands Data(%s)",
             FormatHex(frame, kFrameBufferSize));
    if (Com_Write(&g_comDev, frame, length) == 0) {
        WriteLog("OPS_DeleteSingleAppFromAndroid", 3, "Delete An App Commands to Com success(%s)", FormatHex(frame, 32));
        return 0;
    }
    platform::sleepMs(1);
    WriteLog("OPS_DeleteSingleAppFromAndroid", 3, "Delete An App Commands to Com failed (%d)", 1);
    return -1;
}
