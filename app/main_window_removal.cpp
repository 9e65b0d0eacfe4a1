#include "app/main_window.h"

#include "ui/sleep_with_events.h"
#include "link/handover.h"
#include "ui/prompt.h"
#include "ui/zlist_widget.h"

#include <QDebug>

namespace {

// How long the bin waits for the display to acknowledge a delete.
constexpr int kDeleteAnswerWaitMs = 500;

} // namespace

void MainDialog::slot_deleteAppFromVector(QString appName)
{
    // Names need not be unique, so the entry is the one in the dropped tile's row.
    QListWidgetItem* tile = g_appListWidget->currentItem();
    if (tile == nullptr || tile->text() != appName) {
        tile = nullptr;
        for (int i = 0; tile == nullptr && i < g_appListWidget->count(); ++i) {
            if (g_appListWidget->item(i)->text() == appName)
                tile = g_appListWidget->item(i);
        }
    }
    const int row = tile == nullptr ? -1 : g_appListWidget->row(tile);

    if (!g_isNewerSeries.load(std::memory_order_acquire)) {
        // The bin deletes the tile once this returns; the next upload tells the display.
        if (row >= 0 && row < g_appInfoVector.size())
            g_appInfoVector.remove(row);
        WriteRecords();
        return;
    }

    if (!g_isComConnected.load(std::memory_order_acquire)) {
        showPortFailedPrompt();
        qDebug() << "serial port open failed .";
        return;
    }

    const QString path = row >= 0 && row < g_appInfoVector.size() ? g_appInfoVector.at(row)._filePath
                                                                   : QString();
    _pendingRemovals.append(PendingRemoval{tile, appName, path});
    // A drop during another removal's wait gets here from inside that wait: the outer call
    // takes it up once the first answer is in, so one request is in flight at a time.
    if (_removalRunning)
        return;
    _removalRunning = true;
    while (!_pendingRemovals.isEmpty())
        removeOnDisplay(_pendingRemovals.takeFirst());
    _removalRunning = false;
}

void MainDialog::removeOnDisplay(const PendingRemoval& removal)
{
    // A tile that went while an earlier removal waited (dropped twice, the display's clear)
    // asks nothing: the display deletes by name and would take another entry of it.
    if (removal.tile != nullptr && rowOfTile(removal) < 0)
        return;
    // Nor does a tile whose delete is on its way: its answer decides.
    for (const PendingRemoval& onItsWay : qAsConst(_removalsOnTheirWay)) {
        if (onItsWay.tile == removal.tile && rowOfTile(onItsWay) >= 0)
            return;
    }
    const int request = OPS_RaiseDeleteRequest(removal.name);
    sleepWithEvents(kDeleteAnswerWaitMs);

    // Given up on: a delete the protocol thread has not taken yet never goes out; one on its
    // way (a long transfer kept it waiting, or the display answers late) decides when its
    // answer comes. Queued answers run only after this returns, so none is missed.
    const int answer = OPS_ReadDeleteAnswer(request);
    if (answer == -1 && !OPS_WithdrawDeleteRequest(request))
        _removalsOnTheirWay.insert(request, removal);

    // Events ran meanwhile: clicks may have moved the current row, the display's clear may
    // have emptied the list.
    const int row = rowOfTile(removal);
    if (row < 0)
        return;
    if (answer == 1) {
        removeAcknowledgedRow(row);
    } else {
        slot_deleteAppFromVectorFailed();
        qDebug() << removal.name + QStringLiteral(": [selected to delete failed.]");
    }
}

void MainDialog::slot_deleteAnswered(int request, int acknowledged)
{
    // Answers within the wait were taken there.
    if (!_removalsOnTheirWay.contains(request))
        return;
    const PendingRemoval removal = _removalsOnTheirWay.take(request);
    const int row = rowOfTile(removal);
    if (acknowledged != 1 || row < 0)
        return;
    qDebug() << removal.name + QStringLiteral(": [acknowledged late, deleted.]");
    removeAcknowledgedRow(row);
}

void MainDialog::removeAcknowledgedRow(int row)
{
    delete g_appListWidget->takeItem(row);
    g_appInfoVector.remove(row);
    WriteRecords();
    g_deleteAcked.store(0, std::memory_order_release);
}

int MainDialog::rowOfTile(const PendingRemoval& removal) const
{
    if (removal.tile == nullptr)
        return -1;
    // By address only: a tile that went meanwhile has been freed.
    for (int row = 0; row < g_appListWidget->count() && row < g_appInfoVector.size(); ++row) {
        if (g_appListWidget->item(row) != removal.tile)
            continue;
        const AppInfo& entry = g_appInfoVector.at(row);
        return entry._fileName == removal.name && entry._filePath == removal.path ? row : -1;
    }
    return -1;
}

void MainDialog::slot_deleteAppFromVectorFailed()
{
    ShowPrompt(-2, QStringLiteral("应用删除失败。 "),
               tr("Delete app and sync with smart system failed . "), 40, this);
}

void MainDialog::slot_fileNameTooLong()
{
    ShowPrompt(-2, QStringLiteral("文件名过长，无法拖动。"), tr("The file name is too long to drag in ."),
               40, this);
}

void MainDialog::slot_clearAction()
{
    showNormal();
    if (g_isComConnected.load(std::memory_order_acquire)) {
        // The list stays until the display reports its own list clear.
        g_clearRequest.store(1, std::memory_order_release);
        return;
    }
    showPortFailedPrompt();
    qDebug() << "serial port open failed .";
}

void MainDialog::slot_clearAllApp()
{
    if (g_appListWidget->count() < 1)
        return;
    g_appInfoVector.clear();
    g_appListWidget->clear();
    WriteRecords();
}
