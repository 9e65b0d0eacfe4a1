// The main window's view of the link, and its answers to the display's camera and
// shared-USB questions.

#include "app/main_window.h"

#include "app/camera_status_source.h"
#include "common/log.h"
#include "link/handover.h"
#include "platform/usb_devices.h"
#include "platform/windows.h"
#include "ui/app_globals.h"
#include "ui/prompt.h"
#include "ui/sleep_with_events.h"
#include "ui_main_dialog.h"

#include <QAction>
#include <QCamera>
#include <QDebug>
#include <QElapsedTimer>
#include <QMenu>

#include <utility>

namespace {

// The hub locations of the display's shared USB port, one pair per board.
bool onSharedHub(const QString& location)
{
    return location.contains(QLatin1String("Hub_#0003")) || location.contains(QLatin1String("Hub_#0004"));
}

bool onSecondBoardSharedHub(const QString& location)
{
    return location.contains(QLatin1String("Hub_#0006")) || location.contains(QLatin1String("Hub_#0007"));
}

// The toolkit's camera on Linux starts asynchronously: right after start() it is still
// loading or starting, and it is read once it has left those states, within this bound.
constexpr int kCameraSettleMs = 2000;
constexpr int kCameraPollMs = 20;

bool cameraSettling(int status)
{
    return status == QCamera::LoadingStatus || status == QCamera::StartingStatus;
}

// Both to the debug stream and to the log, at the information level.
void reportBoth(const char* tag, const char* line)
{
    qDebug() << line;
    WriteLog(tag, 6, "%s", line);
}

} // namespace

bool isWindowRunning(QString className, QString title)
{
    if (className.isEmpty() && title.isEmpty())
        return false;
    const QByteArray classText = className.toUtf8();
    const char* wanted = className.isEmpty() ? nullptr : classText.constData(); // null: any class
    const platform::NativeWindow found = title.isEmpty() ? platform::findTopLevelWindow(wanted)
                                                         : platform::findTopLevelWindow(wanted, title);
    if (found == 0)
        return false;
    qDebug() << title << "An instance is running";
    return true;
}

void MainDialog::slot_RS232isAvaliable()
{
    comOpenFailed = false;
    g_isComConnected.store(true, std::memory_order_release);
    reportBoth("MainDialog::slot_RS232isAvaliable", "==>CONNECTED TO COM DEVICE");
}

void MainDialog::slot_RS232isDisabled()
{
    // Only the fallback to COM1 reports a failed open, whatever the family flag says.
    if (!comFailPromptShown) {
        showNormal();
        ShowPrompt(-2, QStringLiteral(" 串口 (COM1) 打开失败 . "),
                   QStringLiteral(" Serial port (COM1) open failed . "), 0, this);
    }
    comFailPromptShown = true;
    comOpenFailed = true;
    g_isComConnected.store(false, std::memory_order_release);
}

void MainDialog::slot_ty4FirmwareCheck()
{
    const char* const tag = "MainDialog::slot_ty4FirmwareCheck";
    g_isNewerSeries.store(true, std::memory_order_release);
    WriteLog(tag, 6, "====>SLOT: Ckeck Ty4 Firmware Success.");
    g_firmwareCheckPending.store(-1, std::memory_order_release);

    ui->checkButton->hide();
    ui->closeButton->show();

    // Adding an action the menu holds already moves it to the end: any number of calls
    // leave [Manual sync, Manual clear, Exit].
    _trayMenu->addAction(_syncAction);
    _trayMenu->addAction(_clearAction);
    _trayMenu->removeAction(_quitAction);
    _trayMenu->addAction(_quitAction);
    _trayIcon->setContextMenu(_trayMenu);
    WriteLog(tag, 6, " Reset Main GUI of the Quorvel Assistant.");
}

void MainDialog::slot_cameraStatusCheck()
{
    if (_cameraProbeRunning) {
        // Probed in turn once the running probe is done, never inside its wait.
        ++_cameraQuestionsWaiting;
        return;
    }
    _cameraProbeRunning = true;
    answerCameraQuestion();
    // Each question its own probe and its own outcome, in the order they came: the
    // protocol thread gives the outcomes to its questions in that order.
    for (; _cameraQuestionsWaiting > 0 && !_quitting; --_cameraQuestionsWaiting)
        answerCameraQuestion();
    _cameraProbeRunning = false;
}

void MainDialog::answerCameraQuestion()
{
    const int status = isSysCameraStatus();
    const char* line = nullptr;
    switch (status) {
    case 1:
        line = " --------CAMERA IS AVALIABLE,TRY TO OPEN IT. -------->";
        break;
    case 2:
        line = " --------CAMERA IS OCUPPIED BY MONTAGE . -------->";
        break;
    case 0:
        line = " --------CAMERA IS OCCUPIED BY OTHER PROGRAM,FORCUS TO SWITCH. -------->";
        break;
    case -1:
        line = " --------CAMERA IS NOT FOUND. -------->";
        break;
    default:
        // Undecided: no answer for this question, but its turn is taken.
        OPS_HandCameraOutcome(false);
        return;
    }
    OPS_HandCameraOutcome(true);
    qDebug() << "Camera write commands flag: " << g_cameraCommandFlag.load(std::memory_order_acquire);
    WriteLog("MainDialog::slot_cameraStatusCheck", 6, "%s", line);
}

int MainDialog::isSysCameraStatus()
{
    const char* const tag = "MainDialog::isSysCameraStatus";
    CameraStatusSource* source = cameraStatusSource();
    QString used;
    for (const QString& name : source->cameraDeviceNames()) {
        WriteLog(tag, 6, "---List of Camera devices : (%s)", name.toUtf8().constData());
        qDebug() << "List of Camera :" << name;
        used = name;
    }

    int status = source->startCamera(used);
    QElapsedTimer waited;
    waited.start();
    while (cameraSettling(status) && !_quitting && waited.elapsed() < kCameraSettleMs) {
        sleepWithEvents(int(qMin<qint64>(kCameraPollMs, kCameraSettleMs - waited.elapsed())));
        status = source->cameraStatus();
    }
    qDebug() << QCamera::Status(status);
    int result = -2;
    switch (status) {
    case QCamera::LoadedStatus:
        if (isWindowRunning(QStringLiteral("Qt5QWindowOwnDCIcon"), QString())) {
            WriteLog(tag, 6, "Camera is occupied by Montage . ");
            qDebug() << "Camera is occupied  by Montage . ";
            result = 2;
        } else {
            reportBoth(tag, "Camera is occupied failed to open it. ");
            result = 0;
        }
        break;
    case QCamera::ActiveStatus:
        reportBoth(tag, "Camera is avaliable,start it and then stop it. ");
        result = 1;
        break;
    case QCamera::UnavailableStatus:
        reportBoth(tag, "Camera not found. ");
        result = -1;
        break;
    default:
        break;
    }
    source->releaseCamera();
    return result;
}

void MainDialog::slot_pubUsbStatusCheck()
{
    const char* const tag = "MainDialog::slot_pubUsbStatusCheck";
    const bool busy = isPublicUSBStatus(enumUSBDevices());
    WriteLog(tag, 6, "===>public status:[%d]", busy ? 1 : 0);
    if (busy) {
        g_pubUsbStatus.store(1, std::memory_order_release);
        reportBoth(tag, "Switch : Permission allowed flags...");
    } else {
        g_pubUsbStatus.store(0, std::memory_order_release);
        reportBoth(tag, "Switch : Permission denied flags...");
    }
}

QStringList MainDialog::enumUSBDevices()
{
    // The id is the device path without "\\?\usb#" and "#{class}".
    constexpr int kPrefix = 8;
    constexpr int kClassSuffix = 39;
    // Each device is described once per question; the check examines these same devices.
    _usbDevices = platform::presentUsbDevices();
    _usbDevicesHeld = true;
    QStringList ids;
    for (const platform::UsbDevice& device : _usbDevices)
        ids << device.devicePath.mid(kPrefix, device.devicePath.size() - kPrefix - kClassSuffix).toUpper();
    for (int i = 0; i < ids.size(); ++i) {
        qDebug() << i << ids.at(i);
        WriteLog("MainDialog::enumUSBDevices", 6, "USB DEVICE LIST :%s ", ids.at(i).toUtf8().constData());
    }
    return ids;
}

bool MainDialog::isPublicUSBStatus(QStringList ids)
{
    const char* const tag = "MainDialog::isPublicUSBStatus";
    // Ids that no enumeration gave just before are looked up in a reading of their own.
    QVector<platform::UsbDevice> devices = std::exchange(_usbDevices, {});
    if (!std::exchange(_usbDevicesHeld, false) && !ids.isEmpty())
        devices = platform::presentUsbDevices();
    // Twin devices share an id; each occurrence reads its own device's values.
    platform::UsbDeviceKeys keys(devices);
    for (int i = 0; i < ids.size(); ++i) {
        QString key = QStringLiteral("HKEY_LOCAL_MACHINE/SYSTEM/ControlSet001/Enum/USB/")
                      + QString(ids.at(i)).replace(QLatin1Char('#'), QLatin1Char('/'));
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        qDebug() << i << "--------->" << key;
        const platform::UsbDeviceKey values = keys.read(key);
        qDebug() << "[Service]: " << values.service;
        qDebug() << "[Location info]: " << values.locationInformation;
        if (values.service != QLatin1String("USBSTOR"))
            continue;
        if (onSharedHub(values.locationInformation)) {
            reportBoth(tag, "Public USB Port is busy now..... ");
            return true;
        }
        if (onSecondBoardSharedHub(values.locationInformation)) {
            reportBoth(tag, "China Public USB Port is busy now..... ");
            return true;
        }
    }
    return false;
}
