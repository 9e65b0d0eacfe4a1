/*
 * Carries work from the user-interface thread to the protocol thread and answers back, each
 * hand-over published whole before its flag is raised with release order. List hand-overs share
 * one sequence counter, so after a transfer the protocol thread can tell whether a newer list
 * arrived and keep its flag raised. Delete requests are numbered, and one untaken-request number
 * decides whether a request goes out: whichever of the protocol thread or the withdrawing window
 * first exchanges it for 0 wins. Camera outcomes pass through an eight-slot ring with one counter
 * per side.
 */
#include "link/handover.h"

#include "common/log.h"
#include "link/display_protocol.h"
#include "link/link_manager.h"

#include <QDebug>

RequestFlag g_sendFilesRequest{0};
RequestFlag g_sendRa2Ra3Request{0};
RequestFlag g_clearRequest{0};
RequestFlag g_deleteRequest{0};
std::atomic<int> g_deleteAcked{0};
RequestFlag g_pubUsbStatus{-1};
RequestFlag g_cameraCommandFlag{0};
std::atomic<int> g_firmwareCheckPending{1};
std::atomic<bool> g_isNewerSeries{false};
std::atomic<bool> g_isComConnected{false};
std::atomic<int> g_handshakePending{1};

Published<AppListHandover>& g_appListHandover = *new Published<AppListHandover>(AppListHandover{});
const AppCountView g_appCount{};
const AppListView g_appNameList{&AppListHandover::names};
const AppListView g_appContentList{&AppListHandover::contents};

Published<DeleteRequestHandover>& g_deleteRequestHandover =
    *new Published<DeleteRequestHandover>(DeleteRequestHandover{});
const DeleteNameView g_deleteAppName{};
std::atomic<int> g_deleteAnsweredRequest{0};
std::atomic<int> g_cameraOutcomesTaken{0};

int g_transferHandover = 0;
int g_transferStatus = -1;
int g_totalPkgNum = 0;
int g_currentPkgNum = 0;

namespace {

// Both families' hand-overs draw from this one counter, so their numbers never repeat. The first
// call returns 1 (fetch_add gives the old 0), which leaves 0 meaning no hand-over.
int nextListSequence()
{
    static std::atomic<int> s_last{0};
    return s_last.fetch_add(1) + 1;
}

// The outcome of camera question n (from 0) in slot n % kCameraOutcomeSlots.
std::atomic<bool> s_cameraOutcomeAnswered[kCameraOutcomeSlots];

// Number of the delete request raised and not yet taken by the protocol thread, 0 for none.
// Taking and withdrawing both exchange it for 0, so exactly one of them wins.
std::atomic<int> s_untakenDeleteRequest{0};

} // namespace

int OPS_SndAppToAndroid(int count, QList<CharList> names, QList<CharList> contents)
{
    const int sequence = nextListSequence();
    g_appListHandover.store(AppListHandover{count, names, contents, sequence});
    g_sendFilesRequest.store(1, std::memory_order_release);
    return sequence;
}

int OPS_SndAppToRa2Ra3(int count, QList<CharList> payloads)
{
    qDebug("===>Syncing [%d] apps to Compatible Mode Device.\n", count);
    WriteLog("OPS_SndAppToRa2Ra3", 6, "===>Sync [%d] apps to Compatible Mode Device.\n", count);
    // The compatible family has no contents; the newer family's stay as they were.
    const auto previous = g_appListHandover.load();
    const int sequence = nextListSequence();
    g_appListHandover.store(AppListHandover{count, payloads, previous->contents, sequence});
    g_sendRa2Ra3Request.store(1, std::memory_order_release);
    return sequence;
}

int OPS_RaiseDeleteRequest(QString name)
{
    static std::atomic<int> s_lastNumber{0};
    // Numbers start at 1, so 0 stays free to mean no request, both in the handover and in
    // s_untakenDeleteRequest.
    const int number = s_lastNumber.fetch_add(1) + 1;
    g_deleteRequestHandover.store(DeleteRequestHandover{number, name});
    // The order is handover, then the untaken number, then the flag. The serving side takes a
    // request by the number it loaded with the handover, so the name it sends is the one stored
    // for that number. Raising a request replaces any older one still untaken.
    s_untakenDeleteRequest.store(number, std::memory_order_release);
    g_deleteRequest.store(1, std::memory_order_release);
    return number;
}

bool OPS_WithdrawDeleteRequest(int requestNumber)
{
    int expected = requestNumber;
    if (requestNumber <= 0 || !s_untakenDeleteRequest.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return false;
    const auto request = g_deleteRequestHandover.load();
    if (request->number == requestNumber)
        g_deleteRequestHandover.replaceIfUnchanged(request, DeleteRequestHandover{requestNumber, QString()});
    return true;
}

int OPS_ReadDeleteAnswer(int requestNumber)
{
    const int answered = g_deleteAnsweredRequest.load(std::memory_order_acquire);
    // Example for request 5: an answer of 5 gives 1, -5 gives 0, and 0 or another request's number
    // gives -1.
    if (requestNumber > 0 && answered == requestNumber)
        return 1;
    if (requestNumber > 0 && answered == -requestNumber)
        return 0;
    return -1;
}

bool OPS_ServeDeleteRequest()
{
    if (g_deleteRequest.load(std::memory_order_acquire) != 1)
        return false;
    // Take the request whose name was loaded; one raised between the load and the take is
    // loaded again. Nothing to take: the window withdrew it, so it never goes out.
    Published<DeleteRequestHandover>::Snapshot request;
    for (;;) {
        request = g_deleteRequestHandover.load();
        int expected = request->number;
        // On failure, expected holds the current untaken number. A nonzero value means a newer
        // request was raised after the load (handover 4 loaded, 5 raised), so the loop reloads and
        // takes 5. Zero means nothing is left to take.
        if (expected != 0 && s_untakenDeleteRequest.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            break;
        if (expected == 0) {
            g_deleteRequest.endServed(0, [] { return s_untakenDeleteRequest.load(std::memory_order_acquire) != 0; });
            return false;
        }
    }
    WriteLog("OpsCom_ThreadFn", 6, "Write delete An App commands .");
    const int result = OPS_DeleteSingleAppFromAndroid(request->name);
    g_deleteAcked.store(result == 0 ? 1 : 0, std::memory_order_release);
    g_deleteAnsweredRequest.store(result == 0 ? request->number : -request->number, std::memory_order_release);
    PUB_SS->PostDeleteAnswered(request->number, result == 0 ? 1 : 0);
    // A request raised meanwhile keeps its name, and its flag.
    g_deleteRequestHandover.replaceIfUnchanged(request, DeleteRequestHandover{request->number, QString()});
    // The flag stays raised when another request became untaken while this one was served.
    g_deleteRequest.endServed(0, [] { return s_untakenDeleteRequest.load(std::memory_order_acquire) != 0; });
    return true;
}

void OPS_EndListRequest(RequestFlag& request, int idleValue)
{
    // Example: the transfer took sequence 7 and the window handed over 8 meanwhile. The predicate
    // sees 8 != 7, so the flag stays raised and the next pass sends 8.
    request.endServed(idleValue, [] { return g_appListHandover.load()->sequence != g_transferHandover; });
}

void OPS_HandCameraOutcome(bool answered)
{
    const int handed = g_cameraCommandFlag.load(std::memory_order_relaxed);
    // Only this side writes g_cameraCommandFlag, so a relaxed load is enough. Handed minus taken
    // counts the outcomes not yet read: 10 handed and 3 taken leave 7.
    if (handed - g_cameraOutcomesTaken.load(std::memory_order_acquire) >= kCameraOutcomeSlots) {
        // The protocol thread keeps no more questions waiting than there are slots.
        WriteLog("OPS_HandCameraOutcome", 3, "camera outcome without a waiting question dropped");
        return;
    }
    // Continuing the example, outcome 10 goes to slot 2, and the count becomes 11 only after the
    // slot is written.
    s_cameraOutcomeAnswered[handed % kCameraOutcomeSlots].store(answered, std::memory_order_relaxed);
    g_cameraCommandFlag.store(handed + 1, std::memory_order_release);
}

int OPS_TakeCameraOutcome()
{
    const int taken = g_cameraOutcomesTaken.load(std::memory_order_relaxed);
    // The acquire pairs with the release in OPS_HandCameraOutcome, so the slot read below holds
    // the outcome stored before the count.
    if (g_cameraCommandFlag.load(std::memory_order_acquire) <= taken)
        return -1;
    const bool answered = s_cameraOutcomeAnswered[taken % kCameraOutcomeSlots].load(std::memory_order_relaxed);
    g_cameraOutcomesTaken.store(taken + 1, std::memory_order_release);
    return answered ? 1 : 0;
}
