#include "ui/screen_grab.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

QPixmap grabScreenArea(const QRect& area)
{
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QPixmap();
    // grabWindow takes the area relative to the screen's own origin.
    const QPoint origin = area.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height());
}
