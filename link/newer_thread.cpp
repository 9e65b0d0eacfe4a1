/*
 * Runs the newer family's protocol thread. Each pass serves the window's requests in a fixed order
 * (clear, delete, shared-USB answer, camera answers, list transfer). Then, when the line showed
 * activity, it reads at most one frame and hands it to the first matching entry of a command
 * table. Handlers report to the window through PUB_SS, answer an open-app request with an
 * acknowledgement that echoes its name, queue camera questions in the session until their outcomes
 * come back, and replay key sequences through the platform keyboard. Fixed frames are written with
 * up to three tries.
 */
#include "link/display_protocol.h"
#include "link/protocol_threads.h"

#include "common/hex_format.h"
#include "common/log.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/keyboard.h"
#include "platform/thread.h"

#include <QByteArray>

#include <cstring>

namespace {

const char* const kTag = "OpsCom_ThreadFn";

// A frame read here is at most 64 bytes, which bounds LEN to 61 and an open-app name to 52 bytes.
constexpr int kReceiveSize = 64;
constexpr int kFixedFrameTries = 3;
constexpr int kAckTries = 3;
// Longest acknowledgement: a 52-byte name and 13 bytes of frame.
constexpr int kAckSize = kReceiveSize - 12 + 13;

constexpr unsigned char kClearCommand[13] = {0x7F, 0x09, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                             0xFF, 0x90, 0xA0, 0xEC, 0xCF, 0x00};
constexpr unsigned char kPubUsbAllowed[13] = {0x7F, 0x0A, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                              0xFF, 0x92, 0xA1, 0x01, 0xF1, 0xCF};
constexpr unsigned char kPubUsbRefused[13] = {0x7F, 0x0A, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                              0xFF, 0x92, 0xA1, 0x00, 0xF0, 0xCF};
constexpr unsigned char kCameraAnswer80[13] = {0x7F, 0x0A, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                               0xFF, 0x80, 0xA1, 0x01, 0xDF, 0xCF};
constexpr unsigned char kCameraAnswer81[13] = {0x7F, 0x0A, 0x99, 0xA2, 0xB3, 0xC4, 0x02,
                                               0xFF, 0x81, 0xA1, 0x01, 0xE0, 0xCF};

// Writes a fixed frame, three tries 100 ms apart; a try succeeds when any byte went out.
bool writeFixedFrame(const unsigned char* frame, int length, const char* failure)
{
    // Three tries take up to about 300 ms of pauses, and each failure is logged with its try
    // number after the pause.
    for (int tries = 1; tries <= kFixedFrameTries; ++tries) {
        if (g_comDev.WriteCom(frame, length) > 0)
            return true;
        platform::sleepMs(100);
        WriteLog(kTag, 3, "%s (%d)", failure, tries);
    }
    return false;
}

void serveClearRequest()
{
    if (g_clearRequest.load(std::memory_order_acquire) != 1)
        return;
    WriteLog(kTag, 6, "Write clear app list commands .");
    if (writeFixedFrame(kClearCommand, sizeof kClearCommand, "Write Clear App List Commands to Com failed"))
        WriteLog(kTag, 3, "Write Clear App List Commands to Com success .");
    // The flag is reset whether or not the write went out, so a failed clear is not retried.
    g_clearRequest.store(0, std::memory_order_release);
}

void servePubUsbAnswer()
{
    const int status = g_pubUsbStatus.load(std::memory_order_acquire);
    // A status of 1 or 0 sends its fixed frame. Any other value, -1 when idle, writes nothing and
    // leaves the flag as it is.
    if (status == 1) {
        WriteLog(kTag, 6, "Write allow switch commands .");
        if (writeFixedFrame(kPubUsbAllowed, sizeof kPubUsbAllowed,
                            "Write allow switch PubUSB  Commands to Com failed"))
            WriteLog(kTag, 3, "Write allow switch PubUSB  Commands to Com success .");
    } else if (status == 0) {
        WriteLog(kTag, 6, "Write do not allow switch commands .");
        if (writeFixedFrame(kPubUsbRefused, sizeof kPubUsbRefused,
                            "Write not allow switch PubUSB  Commands to Com failed"))
            WriteLog(kTag, 3, "Write not allow switch PubUSB  Commands  to Com success .");
    } else {
        return;
    }
    // The flag is reset after either write, even a failed one.
    g_pubUsbStatus.store(-1, std::memory_order_release);
}

// Takes every camera outcome the window has handed over, then writes the answers owed, in
// the order the questions came. An answer whose write failed stays owed, and so do those
// behind it; they are written with the next outcome.
void serveCameraAnswers(OpsComSession& session)
{
    CameraQuestions& questions = session.cameraQuestions;
    bool took = false;
    // Each outcome settles the oldest question still waiting, in the order the window handed the
    // outcomes over.
    for (int outcome = OPS_TakeCameraOutcome(); outcome >= 0; outcome = OPS_TakeCameraOutcome()) {
        questions.settleOldestWaiting(outcome == 1);
        took = true;
    }
    if (!took)
        return;
    while (!questions.isEmpty() && questions.at(0).answerOwed) {
        // Only 0x80 and 0x81 questions are ever queued (the two onCameraRequest table entries), so
        // any command that is not 0x80 is 0x81.
        const unsigned char* answer = questions.at(0).command == 0x80 ? kCameraAnswer80 : kCameraAnswer81;
        WriteLog(kTag, 6, "write=========1========>%s", FormatHex(answer, 13));
        if (!writeFixedFrame(answer, 13, "Write Camera Positive Commands to Com failed"))
            return;
        questions.removeFirst();
    }
}

void serveListTransfer()
{
    if (g_sendFilesRequest.load(std::memory_order_acquire) != 1)
        return;
    // The transfer runs inside the pass, so the pass's own read waits until it returns.
    const int status = Ops_WriteFiles(&g_comDev);
    if (status != 0) {
        WriteLog(kTag, 3, "Ops write files to Android failed");
        PUB_SS->PostSendFileToAndroidFailed();
    } else {
        WriteLog(kTag, 6, "[Ty4 Ty2 Ty1]: Ops write files to Android success");
    }
    // The end is reported on success and failure alike, named by the sequence g_transferHandover
    // holds for the hand-over taken.
    PUB_SS->PostTransferEnded(g_transferHandover, status);
    OPS_EndListRequest(g_sendFilesRequest, 0);
}

// ---- Display commands ----

struct KeyStep {
    unsigned char virtualKey; // 0: the 100 ms pause
    unsigned long flags;
    // This value is passed to keybd_event unchanged; only the key-down of the zoom keys carries
    // one.
    std::uintptr_t extraInfo;
};

constexpr std::uintptr_t kZoomExtraInfo = 0x20000000;
constexpr KeyStep kPause = {0, 0, 0};
using platform::KEYEVENTF_KEYUP;

// Each sequence presses, pauses 100 ms, then releases. The two Ctrl sequences press Control first
// and release it last.
constexpr KeyStep kPageUp[] = {{platform::VK_PRIOR, 0, 0}, kPause, {platform::VK_PRIOR, KEYEVENTF_KEYUP, 0}};
constexpr KeyStep kPageDown[] = {{platform::VK_NEXT, 0, 0}, kPause, {platform::VK_NEXT, KEYEVENTF_KEYUP, 0}};
constexpr KeyStep kCtrlMinus[] = {{platform::VK_CONTROL, 0, 0},
                                  {platform::VK_OEM_MINUS, 0, kZoomExtraInfo},
                                  kPause,
                                  {platform::VK_OEM_MINUS, KEYEVENTF_KEYUP, 0},
                                  {platform::VK_CONTROL, KEYEVENTF_KEYUP, 0}};
constexpr KeyStep kCtrlPlus[] = {{platform::VK_CONTROL, 0, 0},
                                 {platform::VK_OEM_PLUS, 0, kZoomExtraInfo},
                                 kPause,
                                 {platform::VK_OEM_PLUS, KEYEVENTF_KEYUP, 0},
                                 {platform::VK_CONTROL, KEYEVENTF_KEYUP, 0}};

struct KeySequence {
    const KeyStep* steps;
    int count;
};

// N is deduced from the array, so a sequence's count always matches its table.
template <int N>
constexpr KeySequence sequence(const KeyStep (&steps)[N])
{
    return KeySequence{steps, N};
}

// Handlers receive their own table entry, so one handler can serve several commands; onKeyCommand
// reads its log line and keys from it.
struct Command;
using Handler = void (*)(OpsComSession&, const unsigned char* frame, int length, const Command&);

struct Command {
    unsigned char cmd;
    unsigned char type;
    bool (*accepts)(const unsigned char* frame); // nullptr: CMD and TYPE are enough
    Handler handle;
    const char* logLine;   // key commands
    KeySequence keys;      // key commands
};

void onClearConfirmation(OpsComSession&, const unsigned char*, int, const Command&)
{
    PUB_SS->PostClearAllApp();
    WriteLog(kTag, 6, "Android Clear App List  success. ");
}

void onOpenApp(OpsComSession&, const unsigned char* frame, int length, const Command&)
{
    const int len = frame[1];
    // LEN below 9 has no name length, and a frame that did not arrive whole in the buffer
    // would have its name read past what came in.
    if (len < 9 || len + 3 > length) {
        WriteLog(kTag, 3, "  open app request with bad length (%d) ignored", len);
        return;
    }
    // Worked sizes: LEN 12 gives a name of n = 3 bytes at frame[10..12]. The acknowledgement is
    // then 16 bytes: head 11, name at 11..13, checksum at 14 and the end byte at 15.
    const int n = len - 9;
    const char* raw = reinterpret_cast<const char*>(frame + 10);
    // The logged and posted name stops at the first zero byte within the n bytes, while the
    // acknowledgement echoes all n bytes as received.
    const int textLength = static_cast<int>(strnlen(raw, static_cast<size_t>(n)));
    const QString name = QString::fromUtf8(raw, textLength);
    const QByteArray rawText(raw, n);
    WriteLog(kTag, 6, "  app name (%s)", name.toLocal8Bit().constData());
    WriteLog(kTag, 6, "  app byte array name(%s)", rawText.constData());
    PUB_SS->PostOpenProcFromFileName(name);

    unsigned char ack[kAckSize];
    const int ackLength = n + 13;
    // In the acknowledgement the name sits one byte later than in the request, after the status
    // byte 00, so LEN grows by one.
    const unsigned char head[] = {0x7F, static_cast<unsigned char>(len + 1), 0x99, 0xA2, 0xB3, 0xC4,
                                  0x02, 0xFF, 0xA1, 0xA1, 0x00};
    std::memcpy(ack, head, sizeof head);
    std::memcpy(ack + sizeof head, raw, static_cast<size_t>(n));
    unsigned sum = 0;
    // The checksum sums LEN and every byte after it up to the last name byte, and the store keeps
    // the low eight bits.
    for (int i = 1; i <= len + 1; ++i)
        sum += ack[i];
    ack[len + 2] = static_cast<unsigned char>(sum);
    ack[len + 3] = 0xCF;

    // Three tries are made 1 ms apart, and nothing is logged when all of them fail.
    for (int tries = 0; tries < kAckTries; ++tries) {
        if (g_comDev.WriteCom(ack, ackLength) > 0) {
            WriteLog(kTag, 6, "write (%s) ok", FormatHex(ack, static_cast<unsigned>(ackLength)));
            return;
        }
        platform::sleepMs(1);
    }
}

bool isWithoutParameters(const unsigned char* frame)
{
    // With no parameters the end byte follows CMD, TYPE and the checksum directly, at index 11. A
    // camera frame with parameters matches no entry and is ignored.
    return frame[11] == 0xCF;
}

void onCameraRequest(OpsComSession& session, const unsigned char* frame, int, const Command&)
{
    WriteLog(kTag, 6, "  Receive Cemera Commands Data(%s)", FormatHex(frame, kReceiveSize));
    // Every question the window is asked gets an outcome; one that no slot could hold would
    // give its outcome to the wrong question, so a question beyond the bound is not asked.
    if (!session.cameraQuestions.append(frame[8])) {
        WriteLog(kTag, 3, "Camera commands ignored: %d earlier ones still wait for their answers.",
                 session.cameraQuestions.size());
        return;
    }
    WriteLog(kTag, 6, "Receive calling camera commands success.");
    PUB_SS->PostCameraStatusCheck();
}

void onPubUsbRequest(OpsComSession&, const unsigned char* frame, int, const Command&)
{
    WriteLog(kTag, 6, "  Receive Switch PubUSB Commands Data(%s)", FormatHex(frame, kReceiveSize));
    WriteLog(kTag, 6, "Receive calling switch request commands success.");
    PUB_SS->PostPubUsbStatusCheck();
}

void onKeyCommand(OpsComSession&, const unsigned char*, int, const Command& command)
{
    WriteLog(kTag, 6, "%s", command.logLine);
    for (int i = 0; i < command.keys.count; ++i) {
        const KeyStep& step = command.keys.steps[i];
        if (step.virtualKey == 0)
            platform::sleepMs(100);
        else
            platform::keybd_event(step.virtualKey, 0, step.flags, step.extraInfo);
    }
}

bool isClearSuccess(const unsigned char* frame)
{
    // Byte 10 is the status byte of the display's answer. 00 confirms the clear; any other value
    // matches no entry.
    return frame[10] == 0x00;
}

// Tested in this order; a frame matches at most one.
const Command kCommands[] = {
    {0x90, 0xA1, isClearSuccess, onClearConfirmation, nullptr, {}},
    {0xA1, 0xA0, nullptr, onOpenApp, nullptr, {}},
    {0x80, 0xA0, isWithoutParameters, onCameraRequest, nullptr, {}},
    {0x81, 0xA0, isWithoutParameters, onCameraRequest, nullptr, {}},
    {0x92, 0xA0, nullptr, onPubUsbRequest, nullptr, {}},
    {0x70, 0xA0, nullptr, onKeyCommand, "Receive PgUp commands success.", sequence(kPageUp)},
    {0x71, 0xA0, nullptr, onKeyCommand, "ReceivePgDn commands success.", sequence(kPageDown)},
    {0x60, 0xA0, nullptr, onKeyCommand, "Receive ZoomIn commands success.", sequence(kCtrlMinus)},
    {0x61, 0xA0, nullptr, onKeyCommand, "Receive ZoomOut commands success.", sequence(kCtrlPlus)},
};

void dispatch(OpsComSession& session, const unsigned char* frame, int length)
{
    const unsigned char fixed[] = {0x99, 0xA2, 0xB3, 0xC4, 0x02, 0xFF};
    // Frames without the family's six fixed bytes after LEN are dropped without a log line.
    if (std::memcmp(frame + 2, fixed, sizeof fixed) != 0)
        return;
    for (const Command& command : kCommands) {
        if (frame[8] == command.cmd && frame[9] == command.type &&
            (command.accepts == nullptr || command.accepts(frame))) {
            command.handle(session, frame, length, command);
            return;
        }
    }
}

// True when a frame came.
bool readAndDispatch(OpsComSession& session)
{
    unsigned char buffer[kReceiveSize];
    // The buffer is zeroed so that the 64-byte log line shows zeros, not stale stack bytes, past a
    // shorter frame.
    std::memset(buffer, 0, sizeof buffer);
    const int read = g_comDev.ReadComByHeader(buffer, kReceiveSize);
    if (read <= 0)
        return false;
    WriteLog(kTag, 6, " ==> get data(%s)", FormatHex(buffer, kReceiveSize));
    if (buffer[0] == 0x7F)
        dispatch(session, buffer, read);
    // True is returned for any frame read, dispatched or not, so the pass does not pause after it.
    return true;
}

} // namespace

void OpsComSession::RunPass()
{
    // The count is read before the requests are served, so bytes that arrive while they run count
    // as arrivals after passStart.
    const unsigned passStart = g_comDev.ArrivalCount();
    // Each serving step returns at once when its flag is idle or no outcome is ready, so an idle
    // pass costs only these loads.
    serveClearRequest();
    OPS_ServeDeleteRequest();
    servePubUsbAnswer();
    serveCameraAnswers(*this);
    serveListTransfer();
    // The 10 ms pause is taken only when AwaitLineActivity reported activity yet the read produced
    // no frame.
    if (AwaitLineActivity(passStart) && !readAndDispatch(*this))
        PauseUnlessBytesArrive(10);
}

unsigned OpsCom_ThreadFn(void*)
{
    return RunProtocolThread<OpsComSession>();
}
