// Sending from the main window without a protocol thread: what is handed over, the log
// lines, the port prompts, the progress dialog, and the encoders.

#include "app/main_window.h"
#include "app/send_encoders.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/open_windows.h"
#include "tests/support/widget_test_env.h"
#include "ui/hint_dialog.h"
#include "ui/mask_widget.h"
#include "ui/upload_widget.h"

#include <QAction>
#include <QBuffer>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Registers QList<QByteArray> as a metatype so QTest::addColumn and QFETCH can carry the expected
// payload lists in compatibleFamilySendsHexNames_data.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// The log source whose entries the whole-list tests compare, through lines(); the next tag does
// the same for single-entry sends.
const char kCheckTag[] = "MainDialog::on_checkButton_clicked";
const char kSingleTag[] = "MainDialog::sendSingleAppInfoToAndroid";

// Copies exactly size() bytes from the CharList, so zero bytes inside a payload are kept and
// QCOMPARE can check the result against plain literals.
QByteArray bytesOf(const CharList& list)
{
    return QByteArray(list.constData(), list.size());
}

// Converts each list in order, so the handover's names and contents compare element by element
// with an expected QList<QByteArray>.
QList<QByteArray> bytesOf(const QList<CharList>& lists)
{
    QList<QByteArray> arrays;
    for (const CharList& list : lists)
        arrays << bytesOf(list);
    return arrays;
}

// Both sides of a pixel comparison are brought to ARGB32, so a PNG that decodes to another format
// still equals an image built as ARGB32; undecodable data leaves the image null.
QImage decodedPng(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Draws at whatever size it is asked for and names no size of its own.
class AnySizeEngine : public QIconEngine
{
public:
    // Fills the whole rectangle it is given, so any pixel of the drawn result, such as (5, 5), is
    // red whatever size was chosen.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->fillRect(rect, Qt::red);
    }
    // QIconEngine needs clone; a fresh engine is enough because the engine has no state.
    QIconEngine* clone() const override { return new AnySizeEngine; }
};

} // namespace

// Each test builds its own MainDialog and reads what it left in the shared link globals, the
// captured log and the open prompts and dialogs; init and cleanup reset these between rows.
class TestSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;

    // Only entries captured since the last init, because init replaces the capture for every test
    // and row.
    QStringList lines(const char* tag) const { return m_log->entries(QLatin1String(tag)); }

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    // The globals are shared with MainDialog and keep their values across tests, so each test
    // starts unrecognised, with no pending request, no handover and no earlier success.
    void init()
    {
        useLanguage(false);
        // At ratio 1 the position checks below can use the unscaled window size of 735 by 840.
        g_fontScaleRatio = 1.0;
        g_isNewerSeries = false;
        g_sendFilesRequest = 0;
        g_sendRa2Ra3Request = 0;
        // An empty handover, so tests that expect nothing sent read a count of 0.
        g_appListHandover.store(AppListHandover{});
        g_lastUploadSucceeded = false;
        // Without the records file the window sees an empty list; emptyListSendsNothing relies on
        // this.
        QFile::remove(recordsPath());
        m_log.reset(new LogCapture);
    }
    // A single-entry progress dialog has no parent and outlives its window, so it is deleted here;
    // otherwise progressDialogs() in the next test would still count it.
    void cleanup()
    {
        closeOpenPrompts();
        qDeleteAll(progressDialogs());
    }

    // ---- Encoders ----

    void hexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("escaped");
        // Plain mode writes four hex digits per UTF-16 unit: '#' is 0x23, giving "0023", then 'c'
        // gives "0063", and so on.
        QTest::newRow("ASCII") << "#clear" << "00230063006c006500610072" << "#clear";
        QTest::newRow("Chinese") << "#中文" << "00234e2d6587" << "#\\u4e2d\\u6587";
        QTest::newRow("Latin-1 stays") << "é" << "00e9" << "é";
        // U+1F600 is two UTF-16 units, d83d and de00, and each is encoded on its own in both
        // modes.
        QTest::newRow("above U+FFFF: two units") << QString::fromUtf8("😀") << "d83dde00"
                                                  << "\\ud83d\\ude00";
        QTest::newRow("empty") << "" << "" << "";
    }
    void hexText()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, escaped);
        QCOMPARE(toHexText(text, false), plain);
        QCOMPARE(toHexText(text, true), escaped);
    }

    void payloadBytes()
    {
        // The encoder appends to what the list already holds; the leading 'x' shows nothing is
        // replaced.
        CharList clear{'x'};
        encodeClearCommand(QStringLiteral("#clear"), clear);
        QCOMPARE(bytesOf(clear), QByteArray("x00230063006c006500610072")); // appended
        QCOMPARE(bytesOf(clear).mid(1), toHexText(QStringLiteral("#clear"), false).toLatin1());

        CharList list{'y'};
        // An empty string adds nothing, and the list keeps its 'y'.
        appendLatin1Bytes(QString(), list);
        QCOMPARE(bytesOf(list), QByteArray("y"));
        // Each character of the hex text goes in as one byte.
        appendLatin1Bytes(QStringLiteral("00234e2d"), list);
        QCOMPARE(bytesOf(list), QByteArray("y00234e2d"));
    }

    void iconData()
    {
        // A null icon gives empty data instead of a PNG.
        QCOMPARE(MainDialog::iconToPngData(QIcon()), QByteArray());

        // The widest size, whatever the heights; its pixels come through.
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(Qt::blue);
        QImage wide(48, 48, QImage::Format_ARGB32);
        wide.fill(Qt::green);
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(small));
        icon.addPixmap(QPixmap::fromImage(wide));
        const QByteArray png = MainDialog::iconToPngData(icon);
        // The eight-byte PNG signature.
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        // The 48-pixel image is chosen over the 16-pixel one, so its green pixels come back
        // unchanged.
        QCOMPARE(decodedPng(png), wide);

        // Not null, no size of its own: drawn at 32 by 32.
        const QImage drawn = decodedPng(MainDialog::iconToPngData(QIcon(new AnySizeEngine)));
        QCOMPARE(drawn.size(), QSize(32, 32));
        QCOMPARE(drawn.pixelColor(5, 5), QColor(Qt::red));
    }

    // ---- The whole list ----

    void newerFamilySendsNamesAndIcons()
    {
        g_isNewerSeries = true;
        writeRecords("APP[0]=Notepad#C:/Windows/notepad.exe\nAPP[1]=中文#C:/zh.exe\n"
                     "APP[2]=Photos#C:/photos.exe\n");
        MainDialog window;
        // The window is shown first, so the progress dialog can be placed against it and the mask
        // can cover it.
        window.slot_showMainDialog();
        child<QPushButton>(&window, "syncButton")->click();

        const auto handover = g_appListHandover.load();
        QCOMPARE(g_sendFilesRequest.load(), 1);
        // All three entries go into one handover; none is sent on its own.
        QCOMPARE(handover->count, 3);
        QCOMPARE(bytesOf(handover->names),
                 (QList<QByteArray>{"Notepad", QStringLiteral("中文").toUtf8(), "Photos"}));
        // Programs that are not there show the default picture.
        const QImage fallback = QImage(":/Resource/icons/default.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(handover->contents.size(), 3);
        for (const CharList& content : handover->contents)
            QCOMPARE(decodedPng(bytesOf(content)), fallback);

        const QList<UploadWidget*> dialogs = progressDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->parentWidget(), &window);
        QVERIFY(dialogs.first()->isVisible());
        // The 150-pixel dialog is centred on the 735 by 840 window: 367 − 75 = 292 across and 420
        // − 75 = 345 down from its corner.
        QCOMPARE(dialogs.first()->pos(), window.pos() + QPoint(735 / 2 - 150 / 2, 840 / 2 - 150 / 2));
        QVERIFY(MaskWidget::instance()->isVisible());
        // The mask lies exactly over the window while the transfer runs.
        QCOMPARE(MaskWidget::instance()->geometry(), window.geometry());
        QCOMPARE(lines(kCheckTag),
                 (QStringList{"======>[Ty4Ty2Ty1]: SYNC APPS.", "  SEND APP INFO (Notepad)",
                              "  SEND APP INFO (中文)", "  SEND APP INFO (Photos)",
                              "  [Send 3 apps to Android .]", "======>2[Ty4Ty2Ty1]: SYNC APPS."}));
    }

    void newerFamilySkipsTheProgramsOwnEntry()
    {
        // In the newer family an entry named like the program is left out, so nothing remains to
        // send: no request, no dialog, and a count of 0 in the log.
        g_isNewerSeries = true;
        writeRecords("APP[0]=Quorvel assistant#C:/q.exe\n");
        MainDialog window;
        window.on_checkButton_clicked();
        QCOMPARE(g_sendFilesRequest.load(), 0);
        QCOMPARE(g_appListHandover.load()->count, 0);
        QVERIFY(progressDialogs().isEmpty());
        QCOMPARE(lines(kCheckTag), (QStringList{"======>[Ty4Ty2Ty1]: SYNC APPS.",
                                                "Prevent send (Quorvel assistant) to Android",
                                                "  [Send 0 apps to Android .]"}));
    }

    // The compatible family sends the "#clear" command first, then each name with a leading '#' as
    // plain hex, so "#Notepad" becomes 0023 004e 006f and so on.
    void compatibleFamilySendsHexNames_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("Notepad and 中文")
            << QByteArray("APP[0]=Notepad#C:/n.exe\nAPP[1]=中文#C:/zh.exe\n")
            << QList<QByteArray>{"00230063006c006500610072", "0023004e006f00740065007000610064", "00234e2d6587"}
            << QStringList{"SEND APP INFO[#Notepad]: (0023004e006f00740065007000610064)",
                           "SEND APP INFO[#中文]: (00234e2d6587)"};
        // Unlike the newer family, the compatible family does not filter out the program's own
        // name.
        QTest::newRow("the program's own entry goes too")
            << QByteArray("APP[0]=Quorvel assistant#C:/q.exe\n")
            << QList<QByteArray>{"00230063006c006500610072",
                                 toHexText("#Quorvel assistant", false).toLatin1()}
            << QStringList{"SEND APP INFO[#Quorvel assistant]: ("
                           + toHexText("#Quorvel assistant", false) + ")"};
    }
    void compatibleFamilySendsHexNames()
    {
        QFETCH(QByteArray, records);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QStringList, logged);
        writeRecords(records);
        MainDialog window;
        window.slot_showMainDialog();
        child<QPushButton>(&window, "checkButton")->click();

        const auto handover = g_appListHandover.load();
        // The compatible family raises its own request flag, not g_sendFilesRequest.
        QCOMPARE(g_sendRa2Ra3Request.load(), 1);
        QCOMPARE(handover->count, payloads.size());
        QCOMPARE(bytesOf(handover->names), payloads);
        QCOMPARE(progressDialogs().size(), 1);
        QCOMPARE(progressDialogs().first()->parentWidget(), &window);
        QCOMPARE(lines(kCheckTag), logged);
    }

    void emptyListSendsNothing_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QStringList>("logged");
        // With an empty list the newer family still logs its sync header, while the compatible
        // family logs nothing.
        QTest::newRow("newer") << true << QStringList{"======>[Ty4Ty2Ty1]: SYNC APPS."};
        QTest::newRow("compatible") << false << QStringList{};
    }
    void emptyListSendsNothing()
    {
        QFETCH(bool, newer);
        QFETCH(QStringList, logged);
        g_isNewerSeries = newer;
        MainDialog window;
        window.on_checkButton_clicked();
        QCOMPARE(g_sendFilesRequest.load(), 0);
        QCOMPARE(g_sendRa2Ra3Request.load(), 0);
        QVERIFY(progressDialogs().isEmpty());
        QVERIFY(openPrompts().isEmpty());
        QCOMPARE(lines(kCheckTag), logged);
    }

    void portPrompts_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("text");
        // The same message carries two leading spaces in the newer family and one in the
        // compatible family; single sends use the newer form.
        QTest::newRow("newer, English") << true << false << false << "  Serial port (COM1) open failed . ";
        QTest::newRow("newer, Chinese") << true << true << false << "  串口 (COM1) 打开失败 . ";
        QTest::newRow("compatible, English") << false << false << false << " Serial port (COM1) open failed . ";
        QTest::newRow("compatible, Chinese") << false << true << false << " 串口 (COM1) 打开失败 . ";
        QTest::newRow("single, English") << true << false << true << "  Serial port (COM1) open failed . ";
        QTest::newRow("single, Chinese") << true << true << true << "  串口 (COM1) 打开失败 . ";
    }
    void portPrompts()
    {
        QFETCH(bool, newer);
        QFETCH(bool, chinese);
        QFETCH(bool, single);
        QFETCH(QString, text);
        useLanguage(chinese);
        g_isNewerSeries = newer;
        writeRecords("APP[0]=Notepad#C:/n.exe\n");
        MainDialog window;
        window.move(120, 50);
        // Forces the port-open failure path, so each case ends at the prompt before anything is
        // handed over.
        window.comOpenFailed = true;
        if (single)
            QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{"Notepad", "C:/n.exe", QIcon()}), -1);
        else
            window.on_checkButton_clicked();

        QCOMPARE(openPromptTexts(), QStringList{text});
        HintDialog* prompt = openPrompts().first();
        QCOMPARE(prompt->windowTitle(), g_appTitle);
        HintDialog reference; // the prompt as constructed, and with its text
        const QSize constructed = reference.size();
        // The text without its first space gives the reference the width the single-send prompt is
        // sized from.
        reference.setInfo(text.mid(1), -2);
        if (single) {
            // Narrowed by 40, then centred.
            const int width = reference.width() - 40;
            QCOMPARE(prompt->pos(), QPoint(120 + 735 / 2 - width / 2, 50 + 840 / 2 - reference.height() / 2));
        } else {
            // Placed by its constructed size, a third of its width left of the middle.
            QCOMPARE(prompt->pos(), QPoint(120 + 735 / 2 - constructed.width() / 3,
                                           50 + 840 / 2 - constructed.height() / 2));
        }
        // A failed port stops the send before any request, dialog or log line.
        QCOMPARE(g_sendFilesRequest.load(), 0);
        QCOMPARE(g_sendRa2Ra3Request.load(), 0);
        QVERIFY(progressDialogs().isEmpty());
        QVERIFY(lines(kCheckTag).isEmpty());
        QVERIFY(lines(kSingleTag).isEmpty());
    }

    void manualSyncShowsTheWindowAndSends()
    {
        g_isNewerSeries = true;
        writeRecords("APP[0]=Notepad#C:/n.exe\n");
        MainDialog window;
        QAction* sync = nullptr;
        // The action is found by its English text, which init's useLanguage(false) guarantees.
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->text() == QLatin1String("Manual sync"))
                sync = action;
        }
        QVERIFY(sync != nullptr);
        QVERIFY(!window.isVisible());
        // Triggering the action shows the hidden window and then runs the same sync as the button.
        sync->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(m_log->entries("MainDialog::slot_syncAction"),
                 QStringList{"======>[Ty4Ty2Ty1]: TRY TO SYNC APPS."});
        QCOMPARE(g_sendFilesRequest.load(), 1);
        QCOMPARE(bytesOf(g_appListHandover.load()->names), QList<QByteArray>{"Notepad"});
        QCOMPARE(progressDialogs().size(), 1);
    }

    // ---- One dropped entry ----

    void singleSend_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        // The limit is 50 bytes of UTF-8; a 51-byte name returns −100 and emits
        // SignalFileNameTooLong.
        QTest::newRow("50 bytes") << QString(50, 'a') << 0;
        QTest::newRow("51 bytes") << QString(51, 'a') << -100;
        // U+4E2D takes three bytes in UTF-8, so 17 of them make 51 bytes and are rejected, though
        // they are only 17 characters.
        QTest::newRow("17 Chinese characters, 51 bytes") << QString(17, QChar(0x4E2D)) << -100;
        QTest::newRow("the program's own entry") << "Quorvel assistant" << 1;
    }
    void singleSend()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        MainDialog window;
        window.slot_showMainDialog();
        QSignalSpy tooLong(PUB_SS, SIGNAL(SignalFileNameTooLong()));

        // The modal dialog is up: see what it sees, then let the transfer succeed.
        bool raisedBeforeDialog = false;
        QRect maskGeometry;
        // The send blocks in the modal dialog's event loop, and this zero-delay timer runs inside
        // it, after the request flag is raised and the dialog is shown.
        QTimer::singleShot(0, &window, [&] {
            raisedBeforeDialog = g_sendFilesRequest == 1;
            auto* dialog = qobject_cast<UploadWidget*>(QApplication::activeModalWidget());
            // Only a parentless UploadWidget is the single-send dialog; otherwise the timer does
            // nothing and the transfer is never ended.
            if (dialog == nullptr || dialog->parent() != nullptr)
                return;
            maskGeometry = MaskWidget::instance()->isVisible() ? MaskWidget::instance()->geometry() : QRect();
            // The posts carry the handover's sequence number, so they are matched to this
            // transfer.
            const int transfer = g_appListHandover.load()->sequence;
            PUB_SS->PostTotalPkgNum(1, transfer);
            PUB_SS->PostCurrentPkgNum(1, transfer);
            // Status 0 ends the transfer as a success, which lets the modal dialog close and the
            // send return.
            PUB_SS->PostTransferEnded(transfer, 0);
        });
        QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{name, "C:/x.exe", QIcon()}), result);

        const auto handover = g_appListHandover.load();
        if (result == 0) {
            QVERIFY(raisedBeforeDialog);
            QCOMPARE(maskGeometry, window.geometry());
            QCOMPARE(handover->count, 1);
            QCOMPARE(bytesOf(handover->names), QList<QByteArray>{name.toUtf8()});
            // A null icon gives empty content for the entry.
            QCOMPARE(bytesOf(handover->contents), QList<QByteArray>{QByteArray()}); // null icon
            QVERIFY(g_lastUploadSucceeded);
            QCOMPARE(lines(kSingleTag), QStringList{"uploading moudle: upload app status:[1]"});
        } else {
            // Rejected names, too long or the program's own, leave no request, handover or dialog.
            QCOMPARE(g_sendFilesRequest.load(), 0);
            QCOMPARE(handover->count, 0);
            QVERIFY(progressDialogs().isEmpty());
        }
        QCOMPARE(tooLong.count(), result == -100 ? 1 : 0);
        if (result == 1)
            QCOMPARE(lines(kSingleTag), QStringList{"Prevent send (Quorvel assistant) to Android"});
    }

    void singleSendThatFails()
    {
        MainDialog window;
        // Status 2 ends the transfer as a failure: the call still returns 0, but the success flag
        // stays false, the log shows status 0 and one prompt opens.
        QTimer::singleShot(0, [] { PUB_SS->PostTransferEnded(g_appListHandover.load()->sequence, 2); });
        QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{"Notepad", "C:/n.exe", QIcon()}), 0);
        QVERIFY(!g_lastUploadSucceeded);
        QCOMPARE(lines(kSingleTag), QStringList{"uploading moudle: upload app status:[0]"});
        QCOMPARE(openPrompts().size(), 1);
    }
};

// QTEST_MAIN builds a full application object, which the widgets, dialogs and prompts need.
QTEST_MAIN(TestSending)
#include "tst_sending.moc"
