#include "link/handover.h"

#include "common/log.h"

#include <QDebug>

std::atomic<int> g_sendFilesRequest{0};
std::atomic<int> g_sendRa2Ra3Request{0};
std::atomic<int> g_clearRequest{0};
std::atomic<int> g_deleteRequest{0};
std::atomic<int> g_deleteAcked{0};
std::atomic<int> g_pubUsbStatus{-1};
std::atomic<int> g_cameraCommandFlag{0};
std::atomic<int> g_firmwareCheckPending{1};
std::atomic<bool> g_isNewerSeries{false};
std::atomic<int> g_handshakePending{1};

int g_appCount = 0;
QList<CharList>& g_appNameList = *new QList<CharList>;
QList<CharList>& g_appContentList = *new QList<CharList>;
QString& g_deleteAppName = *new QString;

int g_transferStatus = -1;
int g_totalPkgNum = 0;
int g_currentPkgNum = 0;

void OPS_SndAppToAndroid(int count, QList<CharList> names, QList<CharList> contents)
{
    g_appCount = count;
    g_appNameList = names;
    g_appContentList = contents;
    g_sendFilesRequest.store(1, std::memory_order_release);
}

void OPS_SndAppToRa2Ra3(int count, QList<CharList> payloads)
{
    qDebug("===>Syncing [%d] apps to Compatible Mode Device.\n", count);
    WriteLog("OPS_SndAppToRa2Ra3", 6, "===>Sync [%d] apps to Compatible Mode Device.\n", count);
    g_appCount = count;
    g_appNameList.clear();
    g_appNameList = payloads;
    g_sendRa2Ra3Request.store(1, std::memory_order_release);
}
