#pragma once

#include <QIcon>
#include <QString>

class QListWidgetItem;

// One entry of the application list.
struct AppInfo {
    QString _fileName; // display name, and the key by which the display asks for it
    QString _filePath; // what is opened, with forward slashes
    QIcon _icon;
};

// The tile that mirrors an entry: its text, icon and tool tip, in the size of the layout
// that g_fontScaleRatio selects. Not yet in any list.
QListWidgetItem* CreateAppTile(const AppInfo& app);
