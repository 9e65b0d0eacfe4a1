#pragma once

#include <QPixmap>

class QRect;

// What the window system shows in area (screen coordinates), every window in it included;
// the screen is the one holding the area's centre.
QPixmap grabScreenArea(const QRect& area);
