#pragma once

#include "app/app_info.h"

#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QVector>

class QAction;
class QMenu;
class TrashWIdget;
class Ui_MainDialog;
class ZListWidget;

// The main window's list and bin, for the code outside the window that works on them.
extern ZListWidget* g_appListWidget;
extern TrashWIdget* g_trashWidget;

// The one main window: frameless, fixed size, living in the notification area. It owns
// the application list and its file "Records.ini".
class MainDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    void initialize();
    void initUi();

    void ReadRecords();
    void WriteRecords();

    // The first icon stored in the program file at path, in the stored size nearest to the
    // list's icons, or the default image.
    static QPixmap extractExeIcon(QString path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

public slots:
    void trayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void slot_quitAction();
    void slot_showMainDialog();
    void on_trayButton_clicked();
    void on_minButton_clicked();
    void on_closeButton_clicked();

private:
    void hideToTray();
    static QIcon recordIcon(const QString& path);

    QVector<AppInfo> g_appInfoVector;
    Ui_MainDialog* ui;
    QPoint _windowPos;
    QPoint _pressGlobalPos;
    QPoint _dragOffset;
    QMenu* _trayMenu = nullptr;
    QSystemTrayIcon* _trayIcon = nullptr;
    QAction* _quitAction = nullptr;
    QAction* _syncAction = nullptr;
    QAction* _clearAction = nullptr;

public:
    bool comFailPromptShown = false;
    bool comOpenFailed = false;

private:
    QFile _recordsFile;
};
