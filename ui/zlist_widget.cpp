#include "ui/zlist_widget.h"

#include "platform/shell.h"

#include <QDebug>
#include <QMessageBox>

ZListWidget::ZListWidget(QWidget* parent) : QListWidget(parent)
{
    setAcceptDrops(false);
    setResizeMode(QListView::Adjust);
    setViewMode(QListView::IconMode);
    // Static movement switches dragging off; the drag settings below switch it on again.
    setMovement(QListView::Static);
    setSpacing(25);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDropIndicatorShown(true);
    setAutoScroll(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QListWidget::itemDoubleClicked, this, &ZListWidget::itemDoubleClickedSlot);
}

void ZListWidget::itemDoubleClickedSlot(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    const QString path = item->toolTip();
    // The desktop's opener may take its time: the box comes when it reports the failure.
    platform::shellExecuteAsync(path, platform::SW_SHOWNORMAL, this, [this, path](int result) {
        if (result > 32) {
            qDebug() << path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0)
                     << "====>Execution successed.";
            return;
        }
        QMessageBox::information(this, QStringLiteral("执行程序"), QStringLiteral("程序运行失败"),
                                 QMessageBox::Ok, QMessageBox::NoButton);
    });
}

void ZListWidget::dragEnterEvent(QDragEnterEvent*) {}

void ZListWidget::dragMoveEvent(QDragMoveEvent*) {}

void ZListWidget::dropEvent(QDropEvent*) {}
