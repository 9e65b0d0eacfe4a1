// The upload progress dialog (range, painting figures, closing on success and failure) and
// the mask that darkens the main window behind it.

#include "link/link_manager.h"
#include "platform/compositing.h"
#include "tests/support/open_windows.h"
#include "tests/support/widget_test_env.h"
#include "ui/dialog_moving.h"
#include "ui/hint_dialog.h"
#include "ui/mask_widget.h"
#include "ui/upload_widget.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <thread>

namespace {

// The expected English failure message, compared exactly, including its leading space and two
// trailing spaces.
const QString kEnglishFailure =
    QStringLiteral(" Quorvel assistant failed to send the data to the smart system .  ");

// "t5" a total of 5, "c3" a current count of 3, in order.
void feed(UploadWidget* dialog, const QStringList& steps)
{
    // The number is everything after the first character. Every step not starting with t is taken
    // as a current count, so "c-1" feeds -1.
    for (const QString& step : steps) {
        const int number = step.mid(1).toInt();
        if (step.startsWith('t'))
            dialog->SoltTotalPkgNum(number);
        else
            dialog->SoltCurrentPkgNum(number);
    }
}

QString statusSheet(UploadWidget* dialog)
{
    // Looks up the status label by object name. Its style sheet shows which image the dialog
    // displays: upload.png as built, success.png once OK is reached.
    return dialog->findChild<QLabel*>(QStringLiteral("statusLabel"))->styleSheet();
}

} // namespace

class TestUploadWidget : public QObject
{
    Q_OBJECT

    QWidget* m_main = nullptr;

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        // One main window serves all tests. The mask copies its geometry and the opaque-mask test
        // paints it, so any test that moves or repaints it must leave it usable for the next.
        m_main = new QWidget;
        m_main->setObjectName(QStringLiteral("MainDialog"));
        m_main->setGeometry(100, 60, 735, 840);
        MaskWidget::instance()->setMainWidget(m_main);
        // The mask shows for windows with exactly this object name, as maskFollowsNamedWindows
        // checks.
        MaskWidget::instance()->setDialogNames({QStringLiteral("UploadWidget")});
    }
    void cleanupTestCase() { delete m_main; }

    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        // The success flag is global and only turns true when a dialog closes on a successful end
        // of its own transfer, so each test starts with it false.
        g_lastUploadSucceeded = false;
    }
    void cleanup()
    {
        closeOpenPrompts();
        // Closes prompts and deletes progress dialogs a test left behind, so none of them affects
        // the next test's prompt or mask checks.
        qDeleteAll(progressDialogs());
    }

    void form()
    {
        QPointer<UploadWidget> dialog = new UploadWidget;
        QCOMPARE(dialog->objectName(), QStringLiteral("UploadWidget"));
        QCOMPARE(dialog->size(), QSize(150, 150));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Upload"));
        // A 75 px radius is half of the 150 px side that the size check above expects.
        QVERIFY(dialog->styleSheet().contains("border-radius:75px;"));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("statusLabel"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->geometry(), QRect(50, 80, 50, 40));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(statusSheet(dialog),
                 QStringLiteral("background-color: rgb(56, 166, 223);color: rgb(255, 255, 255);"
                                "border-image: url(:/Resource/icons/upload.png);"));
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool) && flags.testFlag(Qt::FramelessWindowHint)
                && flags.testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));

        const UploadPaintFigures figures = dialog->paintFigures();
        QCOMPARE(figures.sectorStart, 1440);
        QCOMPARE(figures.textBox, QRectF(29, 37, 95, 37));
        delete dialog;
    }

    void figures_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("span");
        // Before any total the text is 0%, and the span is -5, not zero.
        QTest::newRow("before any total") << QStringList{} << "0%" << -5;
        // Percentages truncate: 1 of 3 gives 33%, and 4 of 5 gives 80%. The last current count
        // replaces earlier ones.
        QTest::newRow("total 3, current 1") << QStringList{"t3", "c1"} << "33%" << -2112;
        QTest::newRow("total 1, value 0") << QStringList{"t1"} << "0%" << -576;
        QTest::newRow("total 5, current 4") << QStringList{"t5", "c1", "c4"} << "80%" << -4723;
        QTest::newRow("total 100 reached") << QStringList{"t100", "c100"} << "OK" << -5765;
        // A current count above the total, or below zero, is dropped, and the previous value of 2
        // of 5 = 40% stays.
        QTest::newRow("current above the total ignored") << QStringList{"t5", "c2", "c6"} << "40%" << -2419;
        QTest::newRow("negative current ignored") << QStringList{"t5", "c2", "c-1"} << "40%" << -2419;
        // Sending the same total again does not reset the current count of 3 of 5.
        QTest::newRow("same total again keeps the value") << QStringList{"t5", "c3", "t5"} << "60%" << -3571;
        // A total of 0 or below counts as complete at once and shows OK, yet its span differs from
        // the -5765 of a real 100 of 100.
        QTest::newRow("total 0") << QStringList{"t0"} << "OK" << -5760;
        QTest::newRow("negative total") << QStringList{"t-3"} << "OK" << -5568;
    }
    void figures()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(int, span);
        UploadWidget* dialog = new UploadWidget;
        feed(dialog, steps);
        const UploadPaintFigures figures = dialog->paintFigures();
        QCOMPARE(figures.text, text);
        // complete is expected exactly when the text is OK.
        QCOMPARE(figures.complete, text == "OK");
        QCOMPARE(figures.sectorSpan, span);
        delete dialog;
    }

    void textSize_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("1") << 1.0 << 36;
        // 36 / 1.25 = 28.8 rounds to 29, and 36 / 2 = 18. At 2.5 and 3.0 the expected 19 and 16
        // are larger than 36 divided by the ratio (14.4 and 12), as the row name says.
        QTest::newRow("1.25") << 1.25 << 29;
        QTest::newRow("2.0") << 2.0 << 18;
        QTest::newRow("2.5 takes the larger base") << 2.5 << 19;
        QTest::newRow("3.0") << 3.0 << 16;
    }
    void textSize()
    {
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        g_fontScaleRatio = ratio;
        UploadWidget* dialog = new UploadWidget;
        QCOMPARE(dialog->paintFigures().textPixelSize, pixels);
        delete dialog;
    }

    // The whole course of a transfer as the protocol thread reports it: queued signals,
    // among them another transfer's, which this dialog does not follow.
    void successClosesAfterOkUnderTheMask()
    {
        QPointer<UploadWidget> dialog = new UploadWidget;
        // Only reports tagged with transfer 7 move this dialog; the worker also reports transfer
        // 6.
        dialog->followTransfer(7);
        QSignalSpy closing(dialog.data(), SIGNAL(signal_closeUpload()));
        dialog->show();
        QVERIFY(MaskWidget::instance()->isVisible());
        QCOMPARE(MaskWidget::instance()->geometry(), m_main->geometry());

        // Posted from a thread other than the GUI one, these reports reach the dialog as queued
        // signals. They are handled only once the test runs the event loop, as QTRY_VERIFY does.
        std::thread worker([] {
            PUB_SS->PostTotalPkgNum(5, 7);
            PUB_SS->PostTotalPkgNum(2, 6);
            for (int i = 1; i <= 5; ++i)
                PUB_SS->PostCurrentPkgNum(i, 7);
            PUB_SS->PostCurrentPkgNum(1, 6);
            // Transfer 6 ends with status 4, which must raise no failure prompt, because this
            // dialog follows transfer 7.
            PUB_SS->PostTransferEnded(6, 4);
            PUB_SS->PostTransferEnded(7, 0);
        });
        worker.join();
        QTRY_VERIFY(statusSheet(dialog).contains("success.png"));
        // By the time OK shows, the close signal has already gone out, yet the success flag is
        // still false.
        QVERIFY(!closing.isEmpty());
        QVERIFY(!g_lastUploadSucceeded);

        // The dialog deletes itself some time after OK, within five seconds. Only then is the
        // success flag set and the mask hidden.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
        QVERIFY(g_lastUploadSucceeded);
        QVERIFY(!MaskWidget::instance()->isVisible());
        QVERIFY(openPrompts().isEmpty());

        // Gone, so a later transfer's failure raises no prompt of this dialog's.
        PUB_SS->PostTransferEnded(7, 3);
        QCoreApplication::processEvents();
        QVERIFY(openPrompts().isEmpty());
    }

    // "OK" comes with the last packet; only the end of the dialog's own transfer decides,
    // whether it comes within the second "OK" is shown or later. A drop's dialog has no
    // parent and runs modally; the whole list's is a child of the main window, shown.
    void theEndOfTheTransferDecides_data()
    {
        QTest::addColumn<QString>("dialogOf"); // "drop" or "sync"
        QTest::addColumn<int>("endAfterMs");   // after "OK"
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("dismiss"); // "", or how and when the user closes it
        QTest::addColumn<bool>("closed");
        QTest::newRow("success within the second") << "drop" << 0 << 7 << 0 << "" << true;
        QTest::newRow("success after the second") << "drop" << 1500 << 7 << 0 << "" << true;
        QTest::newRow("end of entry fails after the second") << "drop" << 1500 << 7 << 4 << "" << true;
        QTest::newRow("end of transfer fails within the second") << "drop" << 0 << 7 << 5 << "" << true;
        QTest::newRow("another transfer's success") << "drop" << 1500 << 6 << 0 << "" << false;
        // A later transfer's report means this one was replaced before it went out.
        QTest::newRow("a later transfer's success") << "drop" << 0 << 8 << 0 << "" << true;
        QTest::newRow("whole list, success within the second") << "sync" << 0 << 7 << 0 << "" << true;
        // Dismissed while "OK" shows: what the display acknowledged stays a success.
        QTest::newRow("Escape after the end succeeded, drop")
            << "drop" << 0 << 7 << 0 << "Escape after the end" << true;
        QTest::newRow("Escape after the end succeeded, sync")
            << "sync" << 0 << 7 << 0 << "Escape after the end" << true;
        QTest::newRow("window closed after the end succeeded, drop")
            << "drop" << 0 << 7 << 0 << "window close after the end" << true;
        // "OK" alone is no success: the end that comes after Escape has no dialog to reach.
        QTest::newRow("Escape at OK before the end, drop")
            << "drop" << 0 << 7 << 0 << "Escape before the end" << true;
        QTest::newRow("Escape at OK before the end, sync")
            << "sync" << 0 << 7 << 0 << "Escape before the end" << true;
    }
    void theEndOfTheTransferDecides()
    {
        QFETCH(QString, dialogOf);
        QFETCH(int, endAfterMs);
        QFETCH(int, transfer);
        QFETCH(int, status);
        QFETCH(QString, dismiss);
        QFETCH(bool, closed);
        // A drop's dialog has no parent, while a sync dialog is a child of m_main.
        QPointer<UploadWidget> dialog = new UploadWidget(dialogOf == "sync" ? m_main : nullptr);
        dialog->followTransfer(7);
        // The QPointer turns null once the dialog deletes itself, so open() is false both when the
        // dialog is hidden and when it is gone.
        auto open = [&dialog] { return dialog && dialog->isVisible(); };
        bool okShown = false;
        bool openBeforeTheEnd = false;
        bool openAfterwards = false;
        const bool dismissedEarly = dismiss.endsWith("before the end");
        auto dismissDialog = [&] {
            if (dismiss.startsWith("Escape")) {
                QTest::keyClick(dialog.data(), Qt::Key_Escape);
            } else {
                QCloseEvent event; // as the window manager's close button sends it
                QCoreApplication::sendEvent(dialog.data(), &event);
            }
        };
        // Inside a modal run for a drop: no check may return from it with the dialog up.
        auto course = [&] {
            // The dialog's own transfer 7 gets a total of one packet and then packet one, which
            // reaches OK at once.
            dialog->SoltTransferTotalPkgNum(7, 1);
            dialog->SoltTransferCurrentPkgNum(7, 1);
            // qWaitFor runs the event loop until success.png appears, up to its default timeout;
            // okShown records whether it did.
            okShown = QTest::qWaitFor([&] { return statusSheet(dialog).contains("success.png"); });
            QTest::qWait(endAfterMs);
            openBeforeTheEnd = open(); // no end, no close
            if (dismissedEarly) {
                dismissDialog();
                return;
            }
            // Posted here from the GUI thread, carrying the row's transfer number and status.
            PUB_SS->PostTransferEnded(transfer, status);
            if (!dismiss.isEmpty() && open())
                dismissDialog();
            // Waits up to 1.5 s for the dialog to hide or go. Still being open matches only a row
            // whose closed is false.
            openAfterwards = !QTest::qWaitFor([&] { return !open(); }, 1500);
            if (openAfterwards)
                dialog->hide(); // ends a modal run
        };
        if (dialogOf == "drop") {
            // For a drop, course is queued with a delay of 0, so it runs inside exec()'s modal
            // loop. exec() returns once the dialog hides or closes.
            QTimer::singleShot(0, dialog.data(), course);
            dialog->exec();
        } else {
            dialog->show();
            course();
        }
        if (dismissedEarly) {
            // As the protocol thread reports it, once the closed dialog has gone.
            std::thread([=] { PUB_SS->PostTransferEnded(transfer, status); }).join();
            QTest::qWait(1500);
        }
        QVERIFY(okShown);
        QVERIFY(openBeforeTheEnd);
        QCOMPARE(!openAfterwards, closed);
        const bool endSucceeded = transfer == 7 && status == 0;
        // Success needs an end of transfer 7 with status 0 that the dialog was still up to
        // receive. Escape at OK before the end stays a failure, although no prompt appears.
        QCOMPARE(g_lastUploadSucceeded, endSucceeded && !dismissedEarly);
        // A failure prompt appears only when the dialog closed without a successful end of its
        // own: a failing status, or a later transfer's report (8).
        QCOMPARE(openPromptTexts(), closed && !endSucceeded ? QStringList{kEnglishFailure} : QStringList());
        delete dialog;
    }

    void failure_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << false << kEnglishFailure;
        QTest::newRow("Chinese") << true << QStringLiteral(" 应用上传失败。  ");
    }
    void failure()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, text);
        useLanguage(chinese);
        QPointer<UploadWidget> dialog = new UploadWidget;
        dialog->followTransfer(3);
        dialog->move(300, 200);
        dialog->show();
        const QPoint dialogCentre = dialog->geometry().center();

        std::thread worker([] {
            // The same failing end is reported twice, and only one prompt may result.
            PUB_SS->PostTransferEnded(3, 1);
            PUB_SS->PostTransferEnded(3, 1);
        });
        worker.join();
        QTRY_VERIFY(dialog.isNull());
        // Handles events still pending after the deletion before the prompts are counted.
        QCoreApplication::processEvents();

        QCOMPARE(openPromptTexts(), QStringList{text});
        HintDialog* prompt = openPrompts().first();
        // Centred on the progress dialog while 60 pixels narrower than its text made it;
        // on showing, the prompt's layout may widen it again to the width it needs.
        HintDialog reference;
        // setInfo adds the leading space itself, so the message goes in without it. The reference
        // prompt gives the width that this text makes a prompt take.
        reference.setInfo(text.mid(1), -2);
        const int centredWidth = reference.width() - 60;
        // QRect::center() rounds toward the left: at x 300 and width 150 it gives 374, so +1
        // restores 375 = 300 + 150/2 before half of the narrowed width is taken off.
        QCOMPARE(prompt->x(), dialogCentre.x() + 1 - centredWidth / 2);
        QVERIFY(qAbs(prompt->geometry().center().y() - dialogCentre.y()) <= 1);
        reference.resize(centredWidth, reference.height());
        reference.show();
        // Shown at the narrowed width, the reference widens as the prompt did, so both must end up
        // equally wide.
        QCOMPARE(prompt->width(), reference.width());
        QVERIFY(!MaskWidget::instance()->isVisible());
        QVERIFY(!g_lastUploadSucceeded);
    }

    void escapeClosesWithoutSuccess()
    {
        QPointer<UploadWidget> dialog = new UploadWidget;
        dialog->show();
        QVERIFY(MaskWidget::instance()->isVisible());
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!MaskWidget::instance()->isVisible());
        // Escape closes and deletes the dialog and hides the mask, but leaves the success flag
        // false.
        QVERIFY(!g_lastUploadSucceeded);
    }

    void maskFollowsNamedWindows()
    {
        MaskWidget* mask = MaskWidget::instance();
        QCOMPARE(MaskWidget::instance(), mask);
        QVERIFY(qAbs(mask->windowOpacity() - 0.3) < 0.01); // kept in 8 bits
        QCOMPARE(mask->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(mask->windowModality(), Qt::ApplicationModal);

        QWidget other;
        // The name match is case sensitive, so uploadwidget shows no mask.
        other.setObjectName(QStringLiteral("uploadwidget"));
        other.show();
        QVERIFY(!mask->isVisible());

        QWidget first, second;
        first.setObjectName(QStringLiteral("UploadWidget"));
        second.setObjectName(QStringLiteral("UploadWidget"));
        // The main window is moved before a named window shows, and the mask must take its new
        // geometry.
        m_main->move(140, 90);
        first.show();
        QVERIFY(mask->isVisible());
        QCOMPARE(mask->geometry(), m_main->geometry());
        second.show();
        first.hide();
        QVERIFY(!mask->isVisible()); // though the second is still up
    }

    // Where nothing composites, the mask paints the main window darkened, and the ring's
    // corners the same; a change of the main window under the mask shows there too.
    void opaqueMaskFollowsTheMainWindow()
    {
        if (platform::compositingManagerRunning())
            QSKIP("a compositing manager runs on the test's X server");
        MaskWidget* mask = MaskWidget::instance();
        // autoFillBackground makes the palette's Window colour paint the main window, so the test
        // controls what lies under the mask.
        m_main->setAutoFillBackground(true);
        const QPalette original = m_main->palette();
        auto paintMain = [this](const QColor& colour) {
            QPalette palette = m_main->palette();
            palette.setColor(QPalette::Window, colour);
            m_main->setPalette(palette);
        };
        paintMain(QColor(200, 40, 100));
        m_main->show();
        QPointer<UploadWidget> dialog = new UploadWidget;
        moveToParentCenter(dialog, m_main);
        dialog->show();
        QVERIFY(mask->isVisible());

        for (const QColor& colour : {QColor(200, 40, 100), QColor(20, 180, 60)}) {
            paintMain(colour);
            // Each channel is darkened to 70% and rounded: (200, 40, 100) gives (140, 28, 70).
            const QRgb expected = qRgb(qRound(colour.red() * 0.7), qRound(colour.green() * 0.7),
                                       qRound(colour.blue() * 0.7));
            auto near = [expected](QRgb shown) {
                return qAbs(qRed(shown) - qRed(expected)) <= 2 && qAbs(qGreen(shown) - qGreen(expected)) <= 2
                       && qAbs(qBlue(shown) - qBlue(expected)) <= 2;
            };
            // Waits for a repaint after the palette change. Pixel (10, 10) of the mask and pixel
            // (2, 2) of the dialog must both show the darkened colour within 2 per channel.
            QTRY_VERIFY(near(mask->grab().toImage().pixel(10, 10)));
            QVERIFY(near(dialog->grab().toImage().pixel(2, 2)));
        }

        delete dialog;
        // m_main is shared with later tests, so its visibility, palette and fill are put back.
        m_main->hide();
        m_main->setPalette(original);
        m_main->setAutoFillBackground(false);
    }
};

QTEST_MAIN(TestUploadWidget)
#include "tst_upload_widget.moc"
