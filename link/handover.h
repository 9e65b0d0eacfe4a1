#pragma once

#include "common/char_list.h"

#include <QList>
#include <QString>

#include <atomic>

// Work handed from the user-interface thread to the protocol thread, and answers back.
// The raising side stores the data first, then the flag (release); the protocol thread
// loads the flag (acquire), so the data is complete once it sees the flag raised.

// Request and answer flags.
extern std::atomic<int> g_sendFilesRequest;     // 1: newer-family list transfer wanted; reset to 0
extern std::atomic<int> g_sendRa2Ra3Request;    // 1: compatible upload wanted; reset to -1
extern std::atomic<int> g_clearRequest;         // 1: clear the display's list; reset to 0
extern std::atomic<int> g_deleteRequest;        // 1: delete g_deleteAppName on the display; reset to 0
extern std::atomic<int> g_deleteAcked;          // 1: the display acknowledged the last delete
extern std::atomic<int> g_pubUsbStatus;         // 1 or 0: shared-USB answer to send; -1 idle
extern std::atomic<int> g_cameraCommandFlag;    // 1: send the camera answer; reset to 0
extern std::atomic<int> g_firmwareCheckPending; // 1 until the firmware-status answer is seen, then -1
extern std::atomic<bool> g_isNewerSeries;       // newer family confirmed by the user interface
extern std::atomic<int> g_handshakePending;     // 1 until the compatible handshake is done, then -1

// Hand-over lists. Never destroyed: the protocol thread may read them while the process ends.
extern int g_appCount;
extern QList<CharList>& g_appNameList;
extern QList<CharList>& g_appContentList;
extern QString& g_deleteAppName;

// Transfer state, touched only by the protocol threads.
extern int g_transferStatus;
extern int g_totalPkgNum;
extern int g_currentPkgNum;

// Hands a list to the newer family's transfer: count, names, contents, then the flag.
void OPS_SndAppToAndroid(int count, QList<CharList> names, QList<CharList> contents);

// Hands ready-made payloads to the compatible family's upload, replacing the old list.
void OPS_SndAppToRa2Ra3(int count, QList<CharList> payloads);
