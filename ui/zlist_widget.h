#pragma once

#include <QListWidget>

class ZListWidget;

// The main window's list, for the code outside the window that works on it.
extern ZListWidget* g_appListWidget;

// The main window's tile list. Tiles can be dragged out (onto the bin) but nothing can be
// dropped here: files dropped over the list belong to the main window.
class ZListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit ZListWidget(QWidget* parent = nullptr);

public slots:
    // Opens the tile's path (its tool tip) with the path's default action.
    void itemDoubleClickedSlot(QListWidgetItem* item);

protected:
    // Neither accepted nor passed on, so the drop goes up to the window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
