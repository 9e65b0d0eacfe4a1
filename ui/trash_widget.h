#pragma once

#include <QWidget>

class QTimer;
class TrashWIdget;

// The main window's bin, for the code outside the window that works on it.
extern TrashWIdget* g_trashWidget;

// The bin in the main window's bottom bar, named "Trash" in the form. A tile dragged from
// the list onto it asks for that tile's entry to go.
class TrashWIdget : public QWidget
{
    Q_OBJECT

public:
    explicit TrashWIdget(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    void signal_deleteAppFromVector(QString appName);

public slots:
    void slot_timeout();

private:
    void showClosed();

    QTimer* _timer;
};
