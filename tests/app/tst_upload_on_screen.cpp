// What the screen shows of the main window while the list travels slowly to the display:
// the window darkened by the mask and the progress ring in front, with a compositing
// manager or without one (where translucent windows would come out black), also when the
// compositing manager starts or stops during the transfer.

#include "app/main_window.h"
#include "platform/compositing.h"
#include "tests/app/newer_link.h"
#include "tests/support/child_process.h"
#include "tests/support/open_windows.h"
#include "tests/support/widget_test_env.h"
#include "ui/mask_widget.h"
#include "ui/upload_widget.h"

#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

// The mask's black at 30 percent over a colour channel.
int darkened(int channel)
{
    return qRound(channel * 0.7);
}

QImage screenAt(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint origin = area.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Largest channel difference between what the screen shows and the colour expected.
int distance(QRgb shown, QRgb expected)
{
    return std::max({qAbs(qRed(shown) - qRed(expected)), qAbs(qGreen(shown) - qGreen(expected)),
                     qAbs(qBlue(shown) - qBlue(expected))});
}

QRgb darkenedPixel(const QImage& window, const QPoint& at)
{
    const QRgb c = window.pixel(at);
    return qRgb(darkened(qRed(c)), darkened(qGreen(c)), darkened(qBlue(c)));
}

// Mean difference between the screen and the darkened window, outside the ring.
double meanDistance(const QImage& shown, const QImage& window, const QRect& ring)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2) {
            if (ring.contains(x, y))
                continue;
            sum += distance(shown.pixel(x, y), darkenedPixel(window, QPoint(x, y)));
            ++count;
        }
    }
    return count > 0 ? sum / count : 255;
}

// xcompmgr on the test's X server, up while the object lives or until stopped.
class CompositingManager
{
public:
    ~CompositingManager() { stop(); }

    bool start()
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("xcompmgr"), QStringList());
        return m_process.waitForStarted(10000)
               && QTest::qWaitFor([] { return platform::compositingManagerRunning(); }, 10000);
    }

    bool stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return QTest::qWaitFor([] { return !platform::compositingManagerRunning(); }, 10000);
    }

private:
    ChildProcess m_process;
};

} // namespace

class TestUploadOnScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<NewerLink> m_link;

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        if (platform::compositingManagerRunning())
            QSKIP("a compositing manager already runs on this X server");
    }

    void cleanup()
    {
        // The rest of the transfer goes at once, so the next row starts on an idle link.
        if (m_link) {
            m_link->display.clearRules();
            m_link->display.answer({0xAC, 0xAD, 0xAE, 0xAF}, Reply::ack());
            m_link->display.waitForFrame(DisplayPeer::newer(0xAF), 15000);
            m_link.reset();
        }
        closeOpenPrompts();
    }

    void maskAndRingDuringSlowTransfer_data()
    {
        QTest::addColumn<bool>("compositedAtStart");
        QTest::addColumn<bool>("compositedAtCapture");
        QTest::newRow("no compositing manager") << false << false;
        QTest::newRow("compositing manager") << true << true;
        QTest::newRow("compositing manager stops") << true << false;
        QTest::newRow("compositing manager starts") << false << true;
    }

    void maskAndRingDuringSlowTransfer()
    {
        QFETCH(bool, compositedAtStart);
        QFETCH(bool, compositedAtCapture);
        CompositingManager compositor;
        if (compositedAtStart)
            QVERIFY(compositor.start());

        useLanguage(false);
        g_fontScaleRatio = 1.0;
        g_isNewerSeries = true;
        writeRecords("APP[0]=Notepad#C:/Windows/notepad.exe\nAPP[1]=Photos#C:/photos.exe\n");
        m_link.reset(new NewerLink);
        QVERIFY(m_link->isUp());
        // Each packet is acknowledged late, but within the wait: the ring stays for seconds.
        m_link->display.answer(0xAB, Reply::ack());
        m_link->display.answer({0xAC, 0xAD, 0xAE}, Reply::late(1200));
        m_link->display.answer(0xAF, Reply::ack());

        MainDialog window;
        window.slot_showMainDialog();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        const QImage unmasked = window.grab().toImage().convertToFormat(QImage::Format_RGB32);

        child<QPushButton>(&window, "syncButton")->click();
        QPointer<UploadWidget> dialog = window.findChild<UploadWidget*>();
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QVERIFY(MaskWidget::instance()->isVisible());
        if (compositedAtCapture && !compositedAtStart)
            QVERIFY(compositor.start());
        if (!compositedAtCapture && compositedAtStart)
            QVERIFY(compositor.stop());
        QTest::qWait(700); // the mask follows the change within a few tenths of a second

        const QImage shown = screenAt(window.geometry());
        QVERIFY2(dialog != nullptr && dialog->isVisible(), "the transfer ended before the capture");
        const QRect ring(dialog->geometry().topLeft() - window.geometry().topLeft(), dialog->size());

        const double mean = meanDistance(shown, unmasked, ring);
        QVERIFY2(mean < 3, qPrintable(QStringLiteral("the masked window differs by %1 on average").arg(mean)));
        // The ring's corner shows the masked window, its disc the ring's own blue.
        const QPoint corner = ring.topLeft() + QPoint(2, 2);
        QVERIFY2(distance(shown.pixel(corner), darkenedPixel(unmasked, corner)) <= 6,
                 qPrintable(QStringLiteral("corner %1").arg(shown.pixel(corner), 0, 16)));
        const QPoint disc = ring.topLeft() + QPoint(20, 74);
        QVERIFY2(distance(shown.pixel(disc), qRgb(0x38, 0xa6, 0xdf)) <= 6,
                 qPrintable(QStringLiteral("disc %1").arg(shown.pixel(disc), 0, 16)));
    }
};

QTEST_MAIN(TestUploadOnScreen)
#include "tst_upload_on_screen.moc"
