#pragma once

#include "app/app_info.h"
#include "app/records_file.h"
#include "platform/usb_devices.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVector>

class QAction;
class QListWidgetItem;
class QMenu;
class QUrl;
class MontageDialog;
class Ui_MainDialog;

// True when a top-level window of that class and title exists; an empty class or title
// matches any, both empty give false without a search.
bool isWindowRunning(QString className, QString title);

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

    // Kind of a dropped path: -1 not accepted, 0 folder, 1 shortcut, 2 program.
    int checkFileType(QFileInfo info);

    // Sends one just-dropped entry to the newer family and waits for its progress dialog:
    // 0 sent (g_lastUploadSucceeded tells how it went), 1 the program's own entry, -1 the
    // port failed to open, -100 a name over 50 bytes.
    int sendSingleAppInfoToAndroid(AppInfo entry);
    // The icon at its largest available width as a PNG file; empty for a null icon.
    static QByteArray iconToPngData(QIcon icon);

    // The camera and shared-USB probes behind the display's two questions.
    int isSysCameraStatus();
    QStringList enumUSBDevices();
    bool isPublicUSBStatus(QStringList ids);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

public slots:
    void slot_RS232isDisabled();
    void slot_RS232isAvaliable();
    void slot_openProcFromFileName(QString fileName);
    void slot_openProcFromFileNameRa2Ra3(QString fileName);
    void slot_deleteAppFromVector(QString appName);
    void slot_deleteAppFromVectorFailed();
    void slot_deleteAnswered(int request, int acknowledged);
    void slot_fileNameTooLong();
    void trayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void slot_quitAction();
    void slot_syncAction();
    void slot_clearAction();
    void slot_showMainDialog();
    void slot_cameraStatusCheck();
    void slot_pubUsbStatusCheck();
    void slot_clearAllApp();
    void slot_ty4FirmwareCheck();
    void on_checkButton_clicked();
    void on_trayButton_clicked();
    void on_aboutButton_clicked();
    void on_minButton_clicked();
    void on_syncButton_clicked();
    void on_closeButton_clicked();

private:
    void hideToTray();
    static QIcon recordIcon(const QString& path);
    void pressBrowserKey(unsigned char key, const char* label);
    static void pressVolumeKey(unsigned char key);

    void sendListToNewerFamily();
    void sendListToCompatibleFamily();
    void showUploadPortPrompt(const QString& chineseText, const QString& englishText);
    // The port prompt in the standard form, for the single send, removals and the clear.
    void showPortFailedPrompt();

    QVector<AppInfo> g_appInfoVector;
    Ui_MainDialog* ui;
    QPoint _windowPos;
    QPoint _pressGlobalPos;
    QPoint _dragOffset;
    MontageDialog* _montageDialog = nullptr;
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
    // What ReadRecords found in the file: one that gave no list goes aside before the first
    // write, also when it can be read by then.
    int _recordsStartFound = kRecordsTaken;
    // A failed save was shown in a prompt; cleared by the next save that works.
    bool _saveFailPromptShown = false;

    // One URL of a drop: classified, checked against the list and, if new, added.
    void addDroppedUrl(const QUrl& url);
    bool isAlreadyListed(int kind, const AppInfo& app) const;
    // Newer family: the entry goes to the display first; true when it may join the list.
    bool sentOnItsOwn(const AppInfo& app);

    // Removals on the newer family wait for the display with events running; a drop on the
    // bin meanwhile waits its turn here.
    struct PendingRemoval {
        QListWidgetItem* tile; // the tile dropped on the bin, or nullptr
        QString name;
        QString path;
    };
    void removeOnDisplay(const PendingRemoval& removal);
    int rowOfTile(const PendingRemoval& removal) const;
    void removeAcknowledgedRow(int row);
    QList<PendingRemoval> _pendingRemovals;
    // Deletes already on their way when the wait gave up, by request number: the display's
    // late acknowledgement still removes the entry, so both lists agree.
    QMap<int, PendingRemoval> _removalsOnTheirWay;
    bool _removalRunning = false;
    // Set by Exit, which may come from the tray while a drop's transfer runs its own loop,
    // and by the destructor.
    bool _quitting = false;

    // The camera probe waits for the camera with events running; questions that come
    // meanwhile are counted and probed one by one once that probe is done.
    void answerCameraQuestion();
    bool _cameraProbeRunning = false;
    int _cameraQuestionsWaiting = 0;
    // The devices enumUSBDevices read, for the check of the same question to examine.
    QVector<platform::UsbDevice> _usbDevices;
    bool _usbDevicesHeld = false;
};
