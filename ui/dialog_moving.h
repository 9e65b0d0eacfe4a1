#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Centres dialog on anchor's screen position and size, keeping the dialog's size. The two
// halves are truncated separately: 301 wide on 736 wide at x 100 lands at x 318.
void moveToParentCenter(QWidget* dialog, QWidget* anchor);

// Frameless windows move by dragging their body: a press (any button) remembers where the
// cursor held the window, each move while held puts that point back under the cursor.
void beginBodyDrag(const QWidget* window, const QMouseEvent* event, QPoint& windowPos,
                   QPoint& pressGlobalPos, QPoint& dragOffset);
void continueBodyDrag(QWidget* window, const QMouseEvent* event, const QPoint& dragOffset);
