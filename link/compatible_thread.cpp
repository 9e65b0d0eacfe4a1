/*
 * Runs the compatible family's protocol thread. Each pass sends the handshake at most once, serves
 * a pending list upload, then reads one frame when there is line activity. A frame other than the
 * handshake answer may be an open request, whose application name arrives as hexadecimal text and
 * is posted to the user interface as a string.
 */
#include "link/display_protocol.h"
#include "link/protocol_threads.h"

#include "common/hex_format.h"
#include "common/log.h"
#include "link/compatible_handshake.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/thread.h"

#include <cstring>

namespace {

const char* const kTag = "Ra2Ra3OpsCom_ThreadFn";

constexpr int kReceiveSize = 256;

void serveHandshake(Ra2Ra3OpsComSession& session)
{
    // One try only: the display answers it or not, and the answer is taken whenever it comes.
    if (session.handshakeTried) {
        // Once the single try has been made, every later pass sets the flag to -1.
        g_handshakePending.store(-1, std::memory_order_release);
        return;
    }
    if (g_handshakePending.load(std::memory_order_acquire) != 1)
        return;
    if (g_comDev.WriteCom(HandshakeFrame().data(), kHandshakeFrameSize) <= 0)
        WriteLog(kTag, 6, "[Compatible Mode]: Ops write handshake to Android failed");
    // The try is marked as made even when the write failed, so the frame is not sent again.
    session.handshakeTried = true;
}

void serveUpload()
{
    if (g_sendRa2Ra3Request.load(std::memory_order_acquire) != 1)
        return;
    const int status = Ops_WriteRa2Ra3Files(&g_comDev);
    if (status != 0) {
        WriteLog(kTag, 3, "[Compatible Mode]: Ops write files to Android failed");
        PUB_SS->PostSendFileToAndroidFailed();
    } else {
        WriteLog(kTag, 6, "[Compatible Mode]: Ops write files to Android success");
    }
    // The end of the transfer is posted with the hand-over sequence and the status whether or not
    // the upload succeeded, and only then is the request ended.
    PUB_SS->PostTransferEnded(g_transferHandover, status);
    OPS_EndListRequest(g_sendRa2Ra3Request, -1);
}

void onOtherFrame(const unsigned char* frame, int length)
{
    const int len = frame[2] | (frame[3] << 8);
    // The end bytes sit where LEN says; a LEN beyond what came in reads as zeros.
    auto at = [&](int index) { return index < length ? frame[index] : 0; };
    WriteLog(kTag, 6,
             " ++++++acRvBuf[0]:0x%02x acRvBuf[1]:0x%02x  length:[%d] acRcvBuf[ender-1]:0x%02x "
             "acRcvBuf[ender]:0x%02x \n",
             frame[0], frame[1], len, at(len + 4), at(len + 5));

    // LEN must be at least 6, so that the digit count len - 6 is not negative, and the whole frame
    // must lie within what was read. LEN 14 gives 20 bytes: eight digits at 8 to 15 (two UTF-16
    // units), the checksum at 16 and 17, and 55 AA at 18 and 19.
    const bool openRequest = frame[0] == 0xAA && frame[1] == 0x55 && frame[5] == 0x10 &&
                             frame[6] == 0x00 && frame[7] == 0x03 && len >= 6 && len + 6 <= length &&
                             frame[len + 4] == 0x55 && frame[len + 5] == 0xAA;
    if (!openRequest)
        return;
    WriteLog(kTag, 6, "  Ra2Ra3 sendbuf  [0x%x 0x%x]=(%d)[%s]\n", frame[2], frame[3], len,
             FormatHex(frame, static_cast<unsigned>(len + 6)));
    const QString escapes = HexTextToUnicodeEscapes(frame + 8, len - 6);
    WriteLog(kTag, 6, "  get uApp Name (%s)", escapes.toLatin1().constData());
    const QString name = UnescapeUnicode(escapes);
    WriteLog(kTag, 6, "  emit to open App Name (%s)", name.toLocal8Bit().constData());
    PUB_SS->PostOpenProcFromFileNameRa2Ra3(name);
}

// True when the handshake answer came: the next pass then starts at once.
bool readAndDispatch()
{
    unsigned char buffer[kReceiveSize];
    std::memset(buffer, 0, sizeof buffer);
    const int read = g_comDev.ReadRa2Ra3ComByHeader(buffer, kReceiveSize);
    if (read <= 0)
        return false;
    if (TakeCompatibleFrame(kTag, buffer, read))
        return true;
    onOtherFrame(buffer, read);
    return false;
}

} // namespace

void Ra2Ra3OpsComSession::RunPass()
{
    // The arrival count is read before the writes, so bytes that arrive during them still count as
    // activity.
    const unsigned passStart = g_comDev.ArrivalCount();
    serveHandshake(*this);
    serveUpload();
    if (AwaitLineActivity(passStart) && !readAndDispatch())
        PauseUnlessBytesArrive(10);
}

unsigned Ra2Ra3OpsCom_ThreadFn(void*)
{
    return RunProtocolThread<Ra2Ra3OpsComSession>();
}
