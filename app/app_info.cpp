/*
 * Builds the list tile for one application entry: its name as text, its path as tool tip, white
 * centred text, and a font and tile size scaled by the measured font ratio.
 */
#include "app/app_info.h"

#include "ui/app_globals.h"

#include <QFont>
#include <QListWidgetItem>

QListWidgetItem* CreateAppTile(const AppInfo& app)
{
    auto* item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
    item->setText(app._fileName);
    item->setIcon(app._icon);
    item->setToolTip(app._filePath);
    QFont font;
    font.setFamily(QStringLiteral("Helvetica"));
    font.setPointSize(qRound(11.0 / g_fontScaleRatio));
    item->setFont(font);
    // Example: a ratio of 3.0 or more gives a 150 by 150 tile, a ratio of 2.0 gives 120 by 120.
    const int side = g_fontScaleRatio >= 3.0 ? 150 : 120;
    item->setSizeHint(QSize(side, side));
    item->setForeground(QBrush(Qt::white));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
