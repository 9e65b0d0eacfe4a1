/*
 * Turns the bottom-bar bin into a drop target that acts on the app list's current tile. Entering
 * shows the open lid and starts a one-second timer back to the closed one. A drop on a selected
 * tile asks for its entry's removal and, on the older series, removes the tile at once.
 */
#include "ui/trash_widget.h"

#include "link/handover.h"
#include "ui/zlist_widget.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>

namespace {

const char kOpenImage[] =
    "border-image: url(:/Resource/icons/trash_open.png);background-color:transparent ";
const char kClosedImage[] =
    "border-image: url(:/Resource/icons/trash_close.png);background-color:transparent ";

} // namespace

TrashWIdget::TrashWIdget(QWidget* parent) : QWidget(parent), _timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(_timer, SIGNAL(timeout()), this, SLOT(slot_timeout()));
}

void TrashWIdget::dragEnterEvent(QDragEnterEvent* event)
{
    qDebug() << "dialog drag enter";
    // Every drag is accepted, whatever it carries; only the presence of a current tile opens the
    // lid.
    event->acceptProposedAction();
    if (g_appListWidget->currentItem() != nullptr) {
        setStyleSheet(QLatin1String(kOpenImage));
        // Starting an active timer restarts it, so a repeated entry keeps the lid open a full
        // second from the last entry.
        _timer->start(1000);
    }
}

void TrashWIdget::dropEvent(QDropEvent*)
{
    // Whatever was dropped, the bin acts on the list's current tile.
    const int before = g_appListWidget->count();
    qDebug() << "APP_COUNT:" << before;
    QListWidgetItem* tile = g_appListWidget->currentItem();
    if (tile == nullptr)
        return;
    if (tile->isSelected()) {
        const QString name = tile->text();
        const bool newer = g_isNewerSeries.load(std::memory_order_acquire);
        // On the newer family the window removes the tile itself once the display agreed.
        emit signal_deleteAppFromVector(name);
        if (!newer) {
            qDebug() << name + QStringLiteral(": [selected to delete success.]");
            delete g_appListWidget->takeItem(g_appListWidget->row(tile));
        }
    }
    // Closes the lid only when the list really shrank; on the newer series the tile is still
    // there, and the timer closes the lid.
    if (g_appListWidget->count() < before)
        showClosed();
}

void TrashWIdget::slot_timeout()
{
    showClosed();
}

void TrashWIdget::showClosed()
{
    setStyleSheet(QLatin1String(kClosedImage));
}
