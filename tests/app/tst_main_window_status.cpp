// The main window's view of the link, its newer-family form, and its answers to the
// display's camera and shared-USB questions: the probes against a camera source of the
// test's own and umockdev device trees, then the whole road from the display peer.

#include "app/camera_status_source.h"
#include "app/main_window.h"
#include "common/work_thread.h"
#include "link/display_protocol.h"
#include "link/link_manager.h"
#include "link/protocol_threads.h"
#include "tests/app/foreign_window.h"
#include "tests/app/newer_link.h"
#include "tests/link/link_fixture.h"
#include "tests/support/usb_testbed.h"
#include "tests/support/widget_test_env.h"
#include "ui/hint_dialog.h"

#include <QAction>
#include <QCamera>
#include <QCameraInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <thread>

using namespace usbtree;

namespace {

// A status the camera reports from afterMs after its start on.
struct CameraStep {
    // Milliseconds after startCamera from which this status holds.
    int afterMs;
    int status;
};

// Camera source the window probes in place of the toolkit camera; each case sets the public
// fields, and the fake counts starts and releases, so the case can check what was opened and how
// often.
class FakeCameraSource : public CameraStatusSource
{
public:
    QStringList names;
    // Status from the start until a later step's time has passed.
    int status = QCamera::UnavailableStatus; // right after the start
    QList<CameraStep> later;
    // Device name given to the most recent start.
    QString started;
    int starts = 0;
    int releases = 0;
    bool running = false;
    // Starts made while an earlier start was not yet released; the cases expect 0, so probes must
    // never overlap.
    int startsWhileRunning = 0;
    // When given, the starts after the first report these statuses in turn, settled at once
    // (the last one repeats).
    QList<int> laterStarts;
    // While this holds, the first start keeps its first status.
    std::function<bool()> firstStartHeld;

    QStringList cameraDeviceNames() override { return names; }
    // Counts the start, notes any overlap with a running start, restarts the clock for the later
    // steps and reports the status at that moment.
    int startCamera(const QString& deviceName) override
    {
        started = deviceName;
        ++starts;
        startsWhileRunning += running ? 1 : 0;
        running = true;
        sinceStart.start();
        return cameraStatus();
    }
    // With laterStarts {A, B}, the second start reads index 0 (A), the third index 1 (B), and the
    // fourth index 2, out of range, so B again. For the first start a true firstStartHeld pins the
    // initial status; otherwise the last step whose time has passed wins. So status Loading with
    // steps at 150 (Starting) and 300 (Active) reads Starting at 200 ms.
    int cameraStatus() override
    {
        if (starts > 1 && !laterStarts.isEmpty())
            return laterStarts.value(starts - 2, laterStarts.last());
        if (starts == 1 && firstStartHeld && firstStartHeld())
            return status;
        int now = status;
        for (const CameraStep& step : later)
            if (sinceStart.elapsed() >= step.afterMs)
                now = step.status;
        return now;
    }
    // Clears running, so the next start is not counted as overlapping.
    void releaseCamera() override
    {
        ++releases;
        running = false;
    }

private:
    QElapsedTimer sinceStart;
};

// Texts of a menu's actions in order, used to compare the tray menu.
QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// A stick on port 1 of the hub at place hub of the root hub, the hub with that device number.
QByteArray stickBehindHub(const char* hub, int hubNumber, const char* serial)
{
    // For hub 1-1 the stick sits at 1-1.1, and its device number is 20 above the hub's, so hub
    // number 5 gives 25 and two hubs in one tree keep distinct numbers.
    const QByteArray stick = QByteArray(hub) + ".1";
    return device(hub, "05e3", "0610", hubNumber) + interface(hub, 0, "hub")
           + device(stick.constData(), "0781", "5567", 20 + hubNumber, serial)
           + interface(stick.constData(), 0, "usb-storage");
}

// A hub of bus 1 with the given device number, one device on its port 2.
QByteArray oneDeviceOnHub(int hubNumber, const char* driver, const char* vendor = "0781",
                          const char* product = "5567", const char* serial = "4c530001")
{
    // The hub sits at 1-1 and its device at 1-1.2 with device number 9; the keyboard row passes
    // nullptr as the serial.
    return rootHub() + device("1-1", "05e3", "0610", hubNumber) + interface("1-1", 0, "hub")
           + device("1-1.2", vendor, product, 9, serial) + interface("1-1.2", 0, driver);
}

} // namespace

// Lets QList<CameraStep> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<CameraStep>)

class TestMainWindowStatus : public QObject
{
    Q_OBJECT

    FakeCameraSource m_camera;

private slots:
    // The device trees are added through umockdev, so the run must be wrapped by it.
    void initTestCase()
    {
        prepareUiTestEnvironment();
        QVERIFY2(UsbTestbed::mocked(), "run this test under umockdev-wrapper");
    }

    // m_camera is replaced whole, so counters, steps, laterStarts and firstStartHeld from an
    // earlier row are gone; then it is registered as the window's camera source.
    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        resetLinkFlags();
        g_isComConnected = false;
        m_camera = FakeCameraSource();
        setCameraStatusSource(&m_camera);
    }

    // Unregisters the fake and closes the prompts, so the next case starts with none visible.
    void cleanup()
    {
        setCameraStatusSource(nullptr);
        for (HintDialog* prompt : visibleTopLevels<HintDialog>())
            prompt->close();
    }

    // "f" a port failure, "s" a port opened, "n" the firmware answer.
    void linkSlots_data()
    {
        // failed follows the last port event, while one prompt appears for any row with a failure,
        // even failure, success, failure.
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("failed");

        QTest::newRow("opened") << false << "s" << "" << false;
        QTest::newRow("two failures, one prompt")
            << false << "ff" << " Serial port (COM1) open failed . " << true;
        QTest::newRow("failure, success, failure: still one prompt")
            << false << "fsf" << " Serial port (COM1) open failed . " << true;
        QTest::newRow("failure then success") << false << "fs" << " Serial port (COM1) open failed . " << false;
        QTest::newRow("success then failure") << false << "sf" << " Serial port (COM1) open failed . " << true;
        QTest::newRow("failure after the firmware answer")
            << false << "nf" << " Serial port (COM1) open failed . " << true;
        // The failure is the fallback's COM1, before the family is known too.
        QTest::newRow("Chinese, before the firmware answer") << true << "f" << " 串口 (COM1) 打开失败 . " << true;
        QTest::newRow("Chinese, after it") << true << "nsf" << " 串口 (COM1) 打开失败 . " << true;
    }
    void linkSlots()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, events);
        QFETCH(QString, prompt);
        QFETCH(bool, failed);
        useLanguage(chinese);
        LogCapture log;
        MainDialog window;
        // Hidden first, so the checks can see a failure prompt bring the window back, not
        // minimized.
        window.hide();
        for (QChar event : events) {
            if (event == 'f')
                PUB_SS->PostOpenComFailed();
            else if (event == 's')
                PUB_SS->PostOpenComSuccess();
            else
                PUB_SS->PostTy4FirmwareCheck();
        }
        const QList<HintDialog*> prompts = visibleTopLevels<HintDialog>();
        QCOMPARE(prompts.size(), prompt.isEmpty() ? 0 : 1);
        if (!prompt.isEmpty()) {
            QCOMPARE(child<QLabel>(prompts.at(0), "textLabel")->text(), QLatin1Char(' ') + prompt);
            QCOMPARE(prompts.at(0)->windowTitle(), g_appTitle);
            QVERIFY(window.isVisible());
            QVERIFY(!window.isMinimized());
        }
        // comFailPromptShown stays set after any failure, so a later failure shows nothing more;
        // comOpenFailed and g_isComConnected follow the last open result.
        QCOMPARE(window.comFailPromptShown, events.contains('f'));
        QCOMPARE(window.comOpenFailed, failed);
        QCOMPARE(g_isComConnected.load(), !failed);
        // One connected line per successful open.
        QCOMPARE(log.count("MainDialog::slot_RS232isAvaliable", "==>CONNECTED TO COM DEVICE"),
                 events.count('s'));
    }

    void firmwareAnswerGivesTheNewerForm_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("once") << 1 << false;
        QTest::newRow("twice") << 2 << false;
        QTest::newRow("three times, Chinese") << 3 << true;
    }
    void firmwareAnswerGivesTheNewerForm()
    {
        QFETCH(int, calls);
        QFETCH(bool, chinese);
        useLanguage(chinese);
        LogCapture log;
        MainDialog window;
        auto* tray = window.findChild<QSystemTrayIcon*>();
        // Before the answer the tray menu has only its exit entry.
        QCOMPARE(actionTexts(tray->contextMenu()).size(), 1);
        // Repeated answers must leave the same form; only the log grows, two lines per call.
        for (int i = 0; i < calls; ++i)
            window.slot_ty4FirmwareCheck();

        QVERIFY(g_isNewerSeries.load());
        QCOMPARE(g_firmwareCheckPending.load(), -1);
        // The newer form swaps the visible bottom buttons, hiding upload and showing close, and
        // the tray menu gains two entries ahead of Exit.
        QVERIFY(child(&window, "checkButton")->isHidden());
        QVERIFY(!child(&window, "closeButton")->isHidden());
        QCOMPARE(actionTexts(tray->contextMenu()),
                 chinese ? QStringList({"手动同步", "手动清除", "退出"})
                         : QStringList({"Manual sync", "Manual clear", "Exit"}));
        const QString tag = "MainDialog::slot_ty4FirmwareCheck";
        QStringList lines;
        for (int i = 0; i < calls; ++i)
            lines << "====>SLOT: Ckeck Ty4 Firmware Success." << " Reset Main GUI of the Quorvel Assistant.";
        QCOMPARE(log.messages(tag), lines);
    }

    // result reads 1 for active, 2 for loaded with a window of the conferencing class, 0 for
    // loaded without one, -1 when no camera is found and -2 when the probe stays undecided;
    // undecided rows log neither a probe line nor a slot line.
    void camera_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<CameraStep>>("later");
        QTest::addColumn<bool>("conferencing");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("probeLine");
        QTest::addColumn<QString>("slotLine");
        const QStringList two{"/dev/video0", "/dev/video2"};
        // No later steps, so the start status holds throughout.
        const QList<CameraStep> settled;
        QTest::newRow("active") << two << int(QCamera::ActiveStatus) << settled << false << 1
                                << "Camera is avaliable,start it and then stop it. "
                                << " --------CAMERA IS AVALIABLE,TRY TO OPEN IT. -------->";
        QTest::newRow("loaded, the conferencing product's window exists")
            << two << int(QCamera::LoadedStatus) << settled << true << 2 << "Camera is occupied by Montage . "
            << " --------CAMERA IS OCUPPIED BY MONTAGE . -------->";
        QTest::newRow("loaded, no such window")
            << two << int(QCamera::LoadedStatus) << settled << false << 0
            << "Camera is occupied failed to open it. "
            << " --------CAMERA IS OCCUPIED BY OTHER PROGRAM,FORCUS TO SWITCH. -------->";
        QTest::newRow("none listed, unavailable")
            << QStringList() << int(QCamera::UnavailableStatus) << settled << false << -1 << "Camera not found. "
            << " --------CAMERA IS NOT FOUND. -------->";
        QTest::newRow("standby") << QStringList{"/dev/video4"} << int(QCamera::StandbyStatus) << settled
                                 << false << -2 << "" << "";
        // The toolkit's camera on Linux settles a while after its start.
        QTest::newRow("loading, starting, then active")
            << two << int(QCamera::LoadingStatus)
            << QList<CameraStep>{{150, QCamera::StartingStatus}, {300, QCamera::ActiveStatus}} << false << 1
            << "Camera is avaliable,start it and then stop it. "
            << " --------CAMERA IS AVALIABLE,TRY TO OPEN IT. -------->";
        // Loaded arrives at 1200 ms, still inside the probe's wait, so this later status decides
        // the result.
        QTest::newRow("starting, loaded late in the wait, the conferencing product's window exists")
            << two << int(QCamera::StartingStatus) << QList<CameraStep>{{1200, QCamera::LoadedStatus}}
            << true << 2 << "Camera is occupied by Montage . "
            << " --------CAMERA IS OCUPPIED BY MONTAGE . -------->";
        QTest::newRow("loading, then unavailable")
            << two << int(QCamera::LoadingStatus) << QList<CameraStep>{{200, QCamera::UnavailableStatus}}
            << false << -1 << "Camera not found. " << " --------CAMERA IS NOT FOUND. -------->";
        QTest::newRow("loading, then standby") << two << int(QCamera::LoadingStatus)
                                               << QList<CameraStep>{{200, QCamera::StandbyStatus}} << false
                                               << -2 << "" << "";
        // Active comes only at 4000 ms, after the wait has ended, so the probe stays undecided
        // (-2).
        QTest::newRow("still starting after the wait")
            << two << int(QCamera::StartingStatus) << QList<CameraStep>{{4000, QCamera::ActiveStatus}} << true
            << -2 << "" << "";
    }
    void camera()
    {
        QFETCH(QStringList, names);
        QFETCH(int, status);
        QFETCH(QList<CameraStep>, later);
        QFETCH(bool, conferencing);
        QFETCH(int, result);
        QFETCH(QString, probeLine);
        QFETCH(QString, slotLine);
        m_camera.names = names;
        m_camera.status = status;
        m_camera.later = later;
        std::unique_ptr<ForeignWindow> other;
        if (conferencing) {
            // A real top-level window of that class on the X server; its presence turns loaded
            // into 2.
            other.reset(new ForeignWindow("Qt5QWindowOwnDCIcon"));
            QVERIFY2(other->isValid(), "needs the test command's X server");
        }
        // Not a window of this class: only the class counts, any title.
        ForeignWindow unrelated("Qt5QWindowIcon");
        MainDialog window;

        // The explicit probe starts the last listed device and releases it once.
        QCOMPARE(window.isSysCameraStatus(), result);
        QCOMPARE(m_camera.started, names.isEmpty() ? QString() : names.last());
        QCOMPARE(m_camera.releases, 1);

        LogCapture log;
        // Posting the question probes again, which is why releases reaches 2.
        PUB_SS->PostCameraStatusCheck();
        // One outcome for the question: undecided gets no answer.
        QCOMPARE(OPS_TakeCameraOutcome(), result == -2 ? 0 : 1);
        // A second take reads -1, so exactly one outcome was queued.
        QCOMPARE(OPS_TakeCameraOutcome(), -1);
        QCOMPARE(m_camera.releases, 2);
        QStringList listed;
        for (const QString& name : names)
            listed << QStringLiteral("---List of Camera devices : (%1)").arg(name);
        if (!probeLine.isEmpty())
            listed << probeLine;
        // Only the probe made for the posted question is logged, since the capture began after the
        // explicit probe.
        QCOMPARE(log.messages("MainDialog::isSysCameraStatus"), listed);
        QCOMPARE(log.messages("MainDialog::slot_cameraStatusCheck"),
                 slotLine.isEmpty() ? QStringList() : QStringList{slotLine});
    }

    // While the camera settles the window keeps handling events; a second question that
    // comes meanwhile gets a probe of its own after the first, not one inside its wait.
    void cameraWaitKeepsTheWindowLive()
    {
        m_camera.names = QStringList{"/dev/video0"};
        m_camera.status = QCamera::StartingStatus;
        // Active at 500 ms, so the first probe waits about that long.
        m_camera.later = {{500, QCamera::ActiveStatus}};
        MainDialog window;
        LogCapture log;
        bool handledDuringTheWait = false;
        // Fires at 100 ms, inside the first probe's wait; seeing the camera started once and still
        // running proves that events are handled meanwhile.
        QTimer::singleShot(100, &window, [&] {
            handledDuringTheWait = m_camera.running && m_camera.starts == 1;
            // As the protocol thread asks: a queued call.
            std::thread([] { PUB_SS->PostCameraStatusCheck(); }).join();
        });
        // By the time this direct call returns, both the first probe and the queued second one are
        // done.
        window.slot_cameraStatusCheck();

        QVERIFY(handledDuringTheWait);
        // The second probe began only after the first had released the camera.
        QCOMPARE(m_camera.startsWhileRunning, 0);
        QCOMPARE(m_camera.starts, 2);
        QCOMPARE(m_camera.releases, 2);
        QVERIFY(!m_camera.running);
        // An outcome for each question.
        QCOMPARE(OPS_TakeCameraOutcome(), 1);
        QCOMPARE(OPS_TakeCameraOutcome(), 1);
        QCOMPARE(OPS_TakeCameraOutcome(), -1);
        QCOMPARE(log.messages("MainDialog::slot_cameraStatusCheck"),
                 QStringList({" --------CAMERA IS AVALIABLE,TRY TO OPEN IT. -------->",
                              " --------CAMERA IS AVALIABLE,TRY TO OPEN IT. -------->"}));
        // Nothing left over: the next question is probed at once.
        window.slot_cameraStatusCheck();
        // A third question starts the camera at once, so nothing was left queued.
        QCOMPARE(m_camera.starts, 3);
    }

    // Questions the display asks while the first probe waits for its camera: each one is
    // answered with its own command byte, in the order asked; an undecided one gets no
    // answer and leaves the others theirs. Probes: the status each probe settles on.
    void cameraQuestionsInsideOneWait_data()
    {
        QTest::addColumn<QByteArray>("questions");
        QTest::addColumn<QList<int>>("probes");
        QTest::addColumn<QByteArray>("answered");
        // Standby is the status the probe leaves undecided, as in the camera rows.
        const int active = QCamera::ActiveStatus;
        const int undecided = QCamera::StandbyStatus;
        QTest::newRow("80 then 81") << QByteArray("\x80\x81") << QList<int>{active, active}
                                    << QByteArray("\x80\x81");
        QTest::newRow("81 then 80") << QByteArray("\x81\x80") << QList<int>{active, active}
                                    << QByteArray("\x81\x80");
        QTest::newRow("80 twice, the second finds no camera")
            << QByteArray("\x80\x80") << QList<int>{active, int(QCamera::UnavailableStatus)}
            << QByteArray("\x80\x80");
        QTest::newRow("80, 81 undecided, 80") << QByteArray("\x80\x81\x80")
                                              << QList<int>{active, undecided, active} << QByteArray("\x80\x80");
        QTest::newRow("81, 80 undecided, 81") << QByteArray("\x81\x80\x81")
                                              << QList<int>{active, undecided, active} << QByteArray("\x81\x81");
        // Undecided first, so only the second question is answered.
        QTest::newRow("80 undecided, then 81") << QByteArray("\x80\x81") << QList<int>{undecided, active}
                                               << QByteArray("\x81");
    }
    void cameraQuestionsInsideOneWait()
    {
        QFETCH(QByteArray, questions);
        QFETCH(QList<int>, probes);
        QFETCH(QByteArray, answered);
        // link.display is the display end: send queues frames with a delay, frames() lists what it
        // has received.
        NewerLink link;
        QVERIFY(link.isUp());
        UsbTestbed testbed;
        MainDialog window;
        // Connected after the window: a question counted here has reached the window.
        int seenByWindow = 0;
        QObject counter;
        connect(PUB_SS, &PUBComClass::SignalCameraStatusCheck, &counter, [&] { ++seenByWindow; });
        m_camera.names = QStringList{"/dev/video0"};
        m_camera.status = QCamera::StartingStatus;
        // The first probe is pinned to Starting until the window has seen every question, so all
        // of them arrive inside its wait; once released it settles at once on probes.first().
        m_camera.later = {{0, probes.first()}};
        // Each later probe settles at once on its own listed status.
        m_camera.laterStarts = probes.mid(1);
        m_camera.firstStartHeld = [&] { return seenByWindow < questions.size(); };

        // Questions 200 ms apart, in table order.
        for (int i = 0; i < questions.size(); ++i)
            link.display.send(peer::newerFrame(static_cast<unsigned char>(questions.at(i)), peer::kRequest),
                              200 * i);
        // One release per probe, up to 10 s for all of them.
        QTRY_COMPARE_WITH_TIMEOUT(m_camera.releases, probes.size(), 10000);
        QCOMPARE(m_camera.starts, probes.size());
        QCOMPARE(m_camera.startsWhileRunning, 0);
        QCOMPARE(seenByWindow, questions.size());
        // Every outcome taken; a later answer of the thread's comes after all camera answers.
        QTRY_COMPARE_WITH_TIMEOUT(g_cameraOutcomesTaken.load(), probes.size(), 5000);
        // A 0x92 request sent only after all outcomes are taken; its answer marks the end of the
        // camera answers.
        link.display.send(peer::newerFrame(0x92, peer::kRequest));
        QTRY_VERIFY_WITH_TIMEOUT(!link.display.frames(DisplayPeer::newer(0x92, peer::kAnswer)).isEmpty(), 5000);

        // Byte 9 is compared to the answer kind and byte 8 to the command, so this keeps every
        // answer except the one to 0x92.
        QList<QByteArray> cameraAnswers;
        for (const peer::Frame& frame : link.display.frames())
            if (frame.bytes.at(9) == char(peer::kAnswer) && frame.bytes.at(8) != char(0x92))
                cameraAnswers << frame.bytes;
        QList<QByteArray> expected;
        // Each expected answer carries a one-byte payload of 1, in the order given by answered.
        for (char command : answered)
            expected << peer::newerFrame(static_cast<unsigned char>(command), peer::kAnswer, QByteArray(1, 1));
        QCOMPARE(cameraAnswers, expected);
    }

    void toolkitCameraOnAMachineWithout()
    {
        if (!QCameraInfo::availableCameras().isEmpty())
            QSKIP("this machine has a camera");
        // Without a fake the window falls back to the toolkit camera.
        setCameraStatusSource(nullptr);
        MainDialog window;
        QCOMPARE(window.isSysCameraStatus(), -1);
        // The camera of the first probe was deleted; a second one starts afresh.
        QCOMPARE(window.isSysCameraStatus(), -1);
    }

    // Hubs 3 and 4 give the first busy line and hub 7 the second; hub 5, the root hub and a
    // keyboard count as not busy, and so does an empty tree.
    void sharedUsb_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("busyLine");
        QTest::newRow("stick on Hub_#0004") << oneDeviceOnHub(4, "usb-storage") << 1
                                            << "Public USB Port is busy now..... ";
        QTest::newRow("uas disk on Hub_#0003") << oneDeviceOnHub(3, "uas") << 1
                                               << "Public USB Port is busy now..... ";
        QTest::newRow("stick on Hub_#0007") << oneDeviceOnHub(7, "usb-storage") << 1
                                            << "China Public USB Port is busy now..... ";
        QTest::newRow("stick on Hub_#0005") << oneDeviceOnHub(5, "usb-storage") << 0 << "";
        QTest::newRow("keyboard on Hub_#0003")
            << oneDeviceOnHub(3, "usbhid", "046d", "c31c", nullptr) << 0 << "";
        QTest::newRow("stick on the root hub, Hub_#0001")
            << rootHub() + device("1-3", "0781", "5567", 4, "S") + interface("1-3", 0, "usb-storage")
            << 0 << "";
        QTest::newRow("no devices at all") << QByteArray() << 0 << "";
        // A stick on hub 5 listed first does not hide the stick on hub 4 listed after it.
        QTest::newRow("stick off the shared hubs listed before one on them")
            << rootHub() + stickBehindHub("1-1", 5, "AAAA0001") + stickBehindHub("1-2", 4, "AAAA0002") << 1
            << "Public USB Port is busy now..... ";
        // Identical sticks report one serial number, so both have one id.
        QTest::newRow("twin sticks: on Hub_#0005 listed first, on Hub_#0004")
            << rootHub() + stickBehindHub("1-1", 5, "0123456789ABCDEF")
                   + stickBehindHub("1-2", 4, "0123456789ABCDEF")
            << 1 << "Public USB Port is busy now..... ";
        QTest::newRow("twin sticks: on Hub_#0007 listed first, on Hub_#0005")
            << rootHub() + stickBehindHub("1-1", 7, "0123456789ABCDEF")
                   + stickBehindHub("1-2", 5, "0123456789ABCDEF")
            << 1 << "China Public USB Port is busy now..... ";
    }
    void sharedUsb()
    {
        QFETCH(QByteArray, tree);
        QFETCH(int, status);
        QFETCH(QString, busyLine);
        // A fresh testbed per row; an empty tree adds nothing.
        UsbTestbed testbed;
        QVERIFY(tree.isEmpty() || testbed.add(tree));
        MainDialog window;
        LogCapture log;
        // The status is read right after the post, and the slot logs two lines: the status value,
        // then the permission line that matches it.
        PUB_SS->PostPubUsbStatusCheck();
        QCOMPARE(g_pubUsbStatus.load(), status);
        const QString slotTag = "MainDialog::slot_pubUsbStatusCheck";
        QCOMPARE(log.messages(slotTag),
                 QStringList({QStringLiteral("===>public status:[%1]").arg(status),
                              status == 1 ? "Switch : Permission allowed flags..."
                                          : "Switch : Permission denied flags..."}));
        QCOMPARE(log.messages("MainDialog::isPublicUSBStatus"),
                 busyLine.isEmpty() ? QStringList() : QStringList{busyLine});
    }

    void deviceIdsAndTheirLog()
    {
        UsbTestbed testbed;
        QVERIFY(testbed.add(oneDeviceOnHub(4, "usb-storage", "0781", "5567", "4c53000aBc")));
        MainDialog window;
        LogCapture log;
        // Ids take the form VID_vvvv&PID_pppp#serial with the serial upper-cased, so 4c53000aBc
        // becomes 4C53000ABC; the hub, which has no serial, gets its port path 1-1.
        const QStringList ids{"VID_05E3&PID_0610#1-1", "VID_0781&PID_5567#4C53000ABC"};
        QCOMPARE(window.enumUSBDevices(), ids);
        QCOMPARE(log.messages("MainDialog::enumUSBDevices"),
                 QStringList({"USB DEVICE LIST :VID_05E3&PID_0610#1-1 ",
                              "USB DEVICE LIST :VID_0781&PID_5567#4C53000ABC "}));
        // The check examines the devices of the same enumeration, not a later look.
        testbed.clear();
        QVERIFY(window.isPublicUSBStatus(ids));
        QVERIFY(testbed.add(oneDeviceOnHub(4, "usb-storage", "0781", "5567", "4c53000aBc")));
        QVERIFY(window.isPublicUSBStatus(ids));
        // An empty id list is never busy.
        QVERIFY(!window.isPublicUSBStatus({}));
        // Ids of devices that are not present read empty values and never count.
        QVERIFY(!window.isPublicUSBStatus({"VID_0781&PID_5567#OTHER", "VID_05E3&PID_0610#1-1"}));
    }

    // Detection finds the display on COM3 and starts the newer family's thread; the
    // window takes its newer form, and each question of the display gets its answer.
    void questionsOfTheDisplayEndToEnd()
    {
        // Lets the protocol threads run; StopProtocolThreads at the end stops them again.
        g_protocolThreadsRun = true;
        // A port map with the display on COM3, whose peer acknowledges 0x93 requests.
        PortMapDir ports;
        DisplayOnPort com3(ports, 3);
        com3.peer.answer(0x93, Reply::ack());
        // A camera that settles a while after its start, as the toolkit's does on Linux.
        m_camera.status = QCamera::StartingStatus;
        // Loaded at 300 ms, and no window of the conferencing class exists here.
        m_camera.later = {{300, QCamera::LoadedStatus}};
        UsbTestbed testbed;
        // A stick on hub 4, so the first 0x92 answer carries 01.
        QVERIFY(testbed.add(oneDeviceOnHub(4, "usb-storage")));
        MainDialog window;
        auto* tray = window.findChild<QSystemTrayIcon*>();

        unsigned threadId = 0;
        // Detection runs on a work thread; the wait below covers its finding COM3 and the window
        // turning to the newer form.
        QCOMPARE(CreateWorkThread(&threadId, distinguish_device, nullptr), 0);
        QTRY_VERIFY_WITH_TIMEOUT(g_isComConnected && !child(&window, "closeButton")->isHidden(), 10000);
        QVERIFY(child(&window, "checkButton")->isHidden());
        QCOMPARE(actionTexts(tray->contextMenu()).size(), 3);
        QVERIFY(visibleTopLevels<HintDialog>().isEmpty());

        using peer::kAnswer;
        using peer::kRequest;
        const struct {
            unsigned char command;
            QByteArray status;
        } questions[] = {{0x81, "01"}, {0x92, "01"}, {0x80, "01"}, {0x92, "00"}};
        for (const auto& q : questions) {
            if (q.command == 0x92 && q.status == "00")
                testbed.clear();
            // Clearing the peer's record lets each question count exactly one answer.
            com3.peer.clearRecord();
            com3.peer.send(peer::newerFrame(q.command, kRequest));
            QTRY_COMPARE_WITH_TIMEOUT(com3.peer.frames(DisplayPeer::newer(q.command, kAnswer)).size(), 1, 5000);
            QCOMPARE(com3.peer.frames(DisplayPeer::newer(q.command, kAnswer)).at(0).bytes,
                     peer::newerFrame(q.command, kAnswer, QByteArray::fromHex(q.status)));
        }
        // Two camera starts, one for each camera question; building the window starts none.
        QCOMPARE(m_camera.starts, 2);

        // Stops the protocol threads within 5 s, then closes the port.
        QVERIFY(StopProtocolThreads(5000));
        g_comDev.CloseCom();
    }
};

QTEST_MAIN(TestMainWindowStatus)
#include "tst_main_window_status.moc"
