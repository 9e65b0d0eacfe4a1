#pragma once

#include "common/char_list.h"
#include "link/published.h"
#include "link/request_flag.h"

#include <QList>
#include <QString>

#include <atomic>

// Work handed from the user-interface thread to the protocol thread, and answers back.
// The raising side stores the data first, then the flag (release); the protocol thread
// loads the flag (acquire), so the data is complete once it sees the flag raised.

// Request and answer flags.
// A list or delete request is reset only when no newer hand-over came while it was served.
extern RequestFlag g_sendFilesRequest;          // 1: newer-family list transfer wanted; reset to 0
extern RequestFlag g_sendRa2Ra3Request;         // 1: compatible upload wanted; reset to -1
extern RequestFlag g_clearRequest;              // 1: clear the display's list; reset to 0
extern RequestFlag g_deleteRequest;             // 1: delete g_deleteAppName on the display; reset to 0
extern std::atomic<int> g_deleteAcked;          // 1: the display acknowledged the last delete
extern RequestFlag g_pubUsbStatus;              // 1 or 0: shared-USB answer to send; -1 idle
extern RequestFlag g_cameraCommandFlag;         // camera outcomes handed over so far (below)
extern std::atomic<int> g_firmwareCheckPending; // 1 until the firmware-status answer is seen, then -1
extern std::atomic<bool> g_isNewerSeries;       // newer family confirmed by the user interface
extern std::atomic<bool> g_isComConnected;      // the link is up, as the link manager last reported
extern std::atomic<int> g_handshakePending;     // 1 until the compatible handshake is done, then -1

// ---- The application list ----

// One hand-over of the list. It is published whole and never changed afterwards, so a
// transfer that took it keeps reading the list it started with, whatever the user
// interface hands over meanwhile. count matches the number of names (and, for the newer
// family, of contents).
struct AppListHandover {
    int count = 0;
    QList<CharList> names;    // newer family: UTF-8 names; compatible family: ready payloads
    QList<CharList> contents; // newer family: icon data
    int sequence = 0;         // of the hand-over; 0 before the first one
};

// Never destroyed: the protocol thread may still read it while the process ends.
extern Published<AppListHandover>& g_appListHandover;

// Read-only views of the list handed over last, under the names the link uses for it.
// Each use reads the current hand-over afresh; a transfer loads g_appListHandover once.
struct AppCountView {
    operator int() const { return g_appListHandover.load()->count; }
};
struct AppListView {
    QList<CharList> AppListHandover::*member;
    operator QList<CharList>() const { return (*g_appListHandover.load()).*member; }
    int size() const { return ((*g_appListHandover.load()).*member).size(); }
    bool isEmpty() const { return size() == 0; }
    CharList value(int index) const { return ((*g_appListHandover.load()).*member).value(index); }
};
extern const AppCountView g_appCount;
extern const AppListView g_appNameList;
extern const AppListView g_appContentList;

// Hands a list to the newer family's transfer: count, names and contents as one
// hand-over, then the flag. The lists are shared copies; the caller may drop its own.
// Returns the hand-over's sequence number, which names its transfer in the link
// manager's reports.
int OPS_SndAppToAndroid(int count, QList<CharList> names, QList<CharList> contents);

// Hands ready-made payloads to the compatible family's upload, replacing the old list.
// Returns the hand-over's sequence number, as above.
int OPS_SndAppToRa2Ra3(int count, QList<CharList> payloads);

// ---- Single delete on the newer family ----

// Every delete request carries a number of its own, so that an answer that comes after
// the user interface stopped waiting is never taken for the next request's.
struct DeleteRequestHandover {
    int number = 0; // 0: no request raised yet
    QString name;
};
extern Published<DeleteRequestHandover>& g_deleteRequestHandover;

struct DeleteNameView {
    operator QString() const { return g_deleteRequestHandover.load()->name; }
    bool isEmpty() const { return g_deleteRequestHandover.load()->name.isEmpty(); }
};
extern const DeleteNameView g_deleteAppName; // name of the request raised last; emptied once served

// The request last answered: its number when the display acknowledged it, minus its number
// when not, 0 before any answer. Stored after g_deleteAcked.
extern std::atomic<int> g_deleteAnsweredRequest;

// User-interface side: stores the name, then raises g_deleteRequest. Returns the request's
// number, to be passed to OPS_ReadDeleteAnswer.
int OPS_RaiseDeleteRequest(QString name);

// 1 the display acknowledged that request; 0 it did not (refused, name empty or too long,
// no answer, write failed); -1 the protocol thread has not answered that request yet.
int OPS_ReadDeleteAnswer(int requestNumber);

// User-interface side, when it stops waiting for that request: true when the protocol
// thread had not taken it yet, which it then never does. False when it is on its way (or
// answered): its answer comes as PUBComClass::SignalDeleteAnswered.
bool OPS_WithdrawDeleteRequest(int requestNumber);

// Protocol-thread side, one step of its polling pass: when g_deleteRequest is raised, takes
// the request unless it was withdrawn, sends the delete for its name, stores the answer,
// reports it (PUBComClass::SignalDeleteAnswered), empties the name and resets the flag,
// unless a newer request was raised meanwhile: that one is served by the next pass.
// True when a request was served.
bool OPS_ServeDeleteRequest();

// Protocol-thread side, after a list transfer: resets its request to idleValue unless the
// user interface handed over a newer list while the transfer ran.
void OPS_EndListRequest(RequestFlag& request, int idleValue);

// ---- Camera answers on the newer family ----

// The window serves the display's camera questions one by one, in the order they came,
// and hands over one outcome for each: answered, or undecided (the camera had not settled;
// that question gets no answer). The protocol thread takes the outcomes in the same order
// and gives each to its oldest question still waiting for one, so an undecided question
// never passes its turn to the next. The thread keeps at most kCameraOutcomeSlots questions
// waiting, so no more outcomes than that are ever handed over and not yet taken.
constexpr int kCameraOutcomeSlots = 8;

// g_cameraCommandFlag counts the outcomes handed over, stored after the outcome itself;
// g_cameraOutcomesTaken counts those the protocol thread took. Each side writes its own.
extern std::atomic<int> g_cameraOutcomesTaken;

// User-interface side: hands over the outcome of the oldest camera question not yet served.
void OPS_HandCameraOutcome(bool answered);

// Protocol-thread side: the oldest outcome not yet taken, 1 answered, 0 undecided; -1 when
// none is ready.
int OPS_TakeCameraOutcome();

// ---- Transfer state, touched only by the protocol threads ----
extern int g_transferHandover; // sequence of the hand-over the last transfer took
extern int g_transferStatus;
extern int g_totalPkgNum;
extern int g_currentPkgNum;
