/*
 * Runs the main window's life cycle. The constructor wires the program-wide signal object, the bin
 * and the montage dialog to this window's slots, then builds the interface and reads the saved
 * list. The window is shown again from the tray icon, the montage dialog or a message posted by a
 * second start. Hiding, minimizing and destruction write the list when it has entries, while Exit
 * writes it regardless. _quitting is set before those last writes so that later code can tell the
 * window is going.
 */
#include "app/main_window.h"

#include "ui/app_globals.h"
#include "common/log.h"
#include "link/link_manager.h"
#include "platform/windows.h"
#include "ui/about_dialog.h"
#include "ui/dialog_moving.h"
#include "ui/mask_widget.h"
#include "ui/montage_dialog.h"
#include "ui_main_dialog.h"

#include <QDebug>
#include <QMouseEvent>

namespace {

// Sent by a second start of the program (WM_USER + 4).
constexpr unsigned kShowMainWindowMessage = 1028;

} // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent), ui(new Ui_MainDialog)
{
    WriteLog("MainDialog::MainDialog", 6, "[System font scales ratios (%f)]", g_fontScaleRatio);
    ui->setupUi(this);
    connect(PUB_SS, SIGNAL(signal_openProcFromFileName(QString)), this,
            SLOT(slot_openProcFromFileName(QString)));
    connect(PUB_SS, SIGNAL(signal_openProcFromFileNameRa2Ra3(QString)), this,
            SLOT(slot_openProcFromFileNameRa2Ra3(QString)));
    connect(PUB_SS, SIGNAL(SignalOpenComFailed()), this, SLOT(slot_RS232isDisabled()));
    connect(PUB_SS, SIGNAL(SignalOpenComSuccess()), this, SLOT(slot_RS232isAvaliable()));
    connect(PUB_SS, SIGNAL(SignalCameraStatusCheck()), this, SLOT(slot_cameraStatusCheck()));
    connect(PUB_SS, SIGNAL(SignalPubUsbStatusCheck()), this, SLOT(slot_pubUsbStatusCheck()));
    connect(PUB_SS, SIGNAL(SignalClearAllApp()), this, SLOT(slot_clearAllApp()));
    connect(PUB_SS, SIGNAL(SignalFileNameTooLong()), this, SLOT(slot_fileNameTooLong()));
    connect(PUB_SS, SIGNAL(SignalTy4FirmwareCheck()), this, SLOT(slot_ty4FirmwareCheck()));
    connect(ui->Trash, SIGNAL(signal_deleteAppFromVector(QString)), this,
            SLOT(slot_deleteAppFromVector(QString)));
    // Delete answers carry a request number and an acknowledgement, which are matched against
    // removals that are waiting or on their way.
    connect(PUB_SS, SIGNAL(SignalDeleteAnswered(int, int)), this, SLOT(slot_deleteAnswered(int, int)));

    // One dialog for the window's whole life, shown again at each request that needs it.
    _montageDialog = new MontageDialog;
    // The montage dialog asks for the main window through the same slot that the tray and a second
    // start use.
    connect(_montageDialog, SIGNAL(signal_showMainDialog()), this, SLOT(slot_showMainDialog()));
    initialize();
}

MainDialog::~MainDialog()
{
    _quitting = true; // a failed save now shows no prompt on a window that is going
    // Only a non-empty list is written here, so a list that Exit already saved and emptied is not
    // written over with nothing.
    if (!g_appInfoVector.isEmpty()) {
        WriteRecords();
        g_appInfoVector.clear();
    }
    delete ui;
}

void MainDialog::initialize()
{
    // initUi runs first because it sets the records file's path and the global list widget
    // pointer; ReadRecords follows.
    initUi();
    ReadRecords();

    MaskWidget::instance()->setMainWidget(this);
    MaskWidget::instance()->setDialogNames(QStringList{QStringLiteral("UploadWidget")});
}

void MainDialog::slot_showMainDialog()
{
    // Makes the window visible, gives it focus and restores it from minimized, at the small
    // layout's size.
    setVisible(true);
    resize(735, 840);
    activateWindow();
    showNormal();
}

void MainDialog::trayiconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        slot_showMainDialog();
}

bool MainDialog::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    Q_UNUSED(result)
    if (message == nullptr) {
        qDebug() << "Msg is null";
        return false;
    }
    platform::WindowMessage decoded{};
    if (!platform::decodeWindowMessage(eventType, message, &decoded)
        || decoded.message != kShowMainWindowMessage)
        return false;
    qDebug() << "Msg: WM_SHOWNORNAL";
    slot_showMainDialog();
    return true;
}

void MainDialog::hideToTray()
{
    // An empty list is not written when hiding, so hiding never empties the saved file.
    if (!g_appInfoVector.isEmpty())
        WriteRecords();
    showMinimized();
    hide();
}

void MainDialog::on_trayButton_clicked()
{
    hideToTray();
}

void MainDialog::on_closeButton_clicked()
{
    hideToTray();
}

void MainDialog::on_aboutButton_clicked()
{
    auto* about = new AboutDialog;
    // Nothing refers to it once shown; every click makes another.
    about->setAttribute(Qt::WA_DeleteOnClose);
    moveToParentCenter(about, this);
    about->show();
}

void MainDialog::on_minButton_clicked()
{
    if (!g_appInfoVector.isEmpty())
        WriteRecords();
    showMinimized();
}

void MainDialog::slot_quitAction()
{
    qDebug() << "quit signal";
    _quitting = true;
    // Unlike hiding, Exit writes even an empty list, then empties the vector so the destructor
    // skips its own write.
    WriteRecords();
    if (!g_appInfoVector.isEmpty())
        g_appInfoVector.clear();
    done(QDialog::Accepted);
    close();
    // Hidden windows and open prompts must not keep the program alive, nor may closing
    // a prompt end it: only this entry ends the event loop.
    QCoreApplication::quit();
}

void MainDialog::mousePressEvent(QMouseEvent* event)
{
    // The press records the window and cursor positions and the offset that the move handler then
    // drags by.
    beginBodyDrag(this, event, _windowPos, _pressGlobalPos, _dragOffset);
}

void MainDialog::mouseMoveEvent(QMouseEvent* event)
{
    continueBodyDrag(this, event, _dragOffset);
}
