/*
 * Helpers for placing dialogs. One centres a dialog on an anchor widget. The others drag a
 * frameless window by its body: a press stores the cursor's offset from the window's position, and
 * each move places the window at the cursor minus that offset.
 */
#include "ui/dialog_moving.h"

#include <QMouseEvent>
#include <QWidget>

void moveToParentCenter(QWidget* dialog, QWidget* anchor)
{
    const int w = dialog->width();
    const int h = dialog->height();
    // Anchor at (100,100) sized 400x300 and dialog 200x100: x = 100+200-100 = 200, y = 100+150-50
    // = 200.
    const int x = anchor->pos().x() + anchor->width() / 2 - w / 2;
    const int y = anchor->pos().y() + anchor->height() / 2 - h / 2;
    dialog->setGeometry(x, y, w, h);
}

void beginBodyDrag(const QWidget* window, const QMouseEvent* event, QPoint& windowPos,
                   QPoint& pressGlobalPos, QPoint& dragOffset)
{
    windowPos = window->pos();
    pressGlobalPos = event->screenPos().toPoint();
    dragOffset = pressGlobalPos - windowPos;
}

void continueBodyDrag(QWidget* window, const QMouseEvent* event, const QPoint& dragOffset)
{
    window->move(event->screenPos().toPoint() - dragOffset);
}
