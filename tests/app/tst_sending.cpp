// Sending from the main window without a protocol thread: what is handed over, the log
// lines, the port prompts, the progress dialog, and the encoders.

#include "app/main_window.h"
#include "app/send_encoders.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/open_prompts.h"
#include "tests/support/widget_test_env.h"
#include "ui/mask_widget.h"
#include "ui/upload_widget.h"

#include <QAction>
#include <QBuffer>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

const char kCheckTag[] = "MainDialog::on_checkButton_clicked";
const char kSingleTag[] = "MainDialog::sendSingleAppInfoToAndroid";

QByteArray bytesOf(const CharList& list)
{
    return QByteArray(list.constData(), list.size());
}

QList<QByteArray> bytesOf(const QList<CharList>& lists)
{
    QList<QByteArray> arrays;
    for (const CharList& list : lists)
        arrays << bytesOf(list);
    return arrays;
}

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
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->fillRect(rect, Qt::red);
    }
    QIconEngine* clone() const override { return new AnySizeEngine; }
};

QList<UploadWidget*> progressDialogs()
{
    QList<UploadWidget*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<UploadWidget*>(widget))
            found << dialog;
    }
    return found;
}

} // namespace

class TestSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;

    QStringList lines(const char* tag) const { return m_log->messages(QLatin1String(tag)); }

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        g_isNewerSeries = false;
        g_sendFilesRequest = 0;
        g_sendRa2Ra3Request = 0;
        g_appListHandover.store(AppListHandover{});
        g_lastUploadSucceeded = false;
        QFile::remove(recordsPath());
        m_log.reset(new LogCapture);
    }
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
        QTest::newRow("ASCII") << "#clear" << "00230063006c006500610072" << "#clear";
        QTest::newRow("Chinese") << "#中文" << "00234e2d6587" << "#\\u4e2d\\u6587";
        QTest::newRow("Latin-1 stays") << "é" << "00e9" << "é";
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
        CharList clear{'x'};
        encodeClearCommand(QStringLiteral("#clear"), clear);
        QCOMPARE(bytesOf(clear), QByteArray("x00230063006c006500610072")); // appended
        QCOMPARE(bytesOf(clear).mid(1), toHexText(QStringLiteral("#clear"), false).toLatin1());

        CharList list{'y'};
        appendLatin1Bytes(QString(), list);
        QCOMPARE(bytesOf(list), QByteArray("y"));
        appendLatin1Bytes(QStringLiteral("00234e2d"), list);
        QCOMPARE(bytesOf(list), QByteArray("y00234e2d"));
    }

    void iconData()
    {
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
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(decodedPng(png), wide);

        // Not null, no size of its own: drawn at 32 by 32.
        const QImage drawn = decodedPng(MainDialog::iconToPngData(QIcon(new AnySizeEngine)));
        QCOMPARE(drawn.size(), QSize(32, 32));
        QCOMPARE(drawn.pixelColor(5, 5), QColor(Qt::red));
    }

    // ---- One dropped entry ----

    void singleSend_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("50 bytes") << QString(50, 'a') << 0;
        QTest::newRow("51 bytes") << QString(51, 'a') << -100;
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
        QTimer::singleShot(0, &window, [&] {
            raisedBeforeDialog = g_sendFilesRequest == 1;
            auto* dialog = qobject_cast<UploadWidget*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->parent() != nullptr)
                return;
            maskGeometry = MaskWidget::instance()->isVisible() ? MaskWidget::instance()->geometry() : QRect();
            PUB_SS->PostTotalPkgNum(1);
            PUB_SS->PostCurrentPkgNum(1);
        });
        QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{name, "C:/x.exe", QIcon()}), result);

        const auto handover = g_appListHandover.load();
        if (result == 0) {
            QVERIFY(raisedBeforeDialog);
            QCOMPARE(maskGeometry, window.geometry());
            QCOMPARE(handover->count, 1);
            QCOMPARE(bytesOf(handover->names), QList<QByteArray>{name.toUtf8()});
            QCOMPARE(bytesOf(handover->contents), QList<QByteArray>{QByteArray()}); // null icon
            QVERIFY(g_lastUploadSucceeded);
            QCOMPARE(lines(kSingleTag), QStringList{"uploading moudle: upload app status:[1]"});
        } else {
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
        QTimer::singleShot(0, [] { PUB_SS->PostSendFileToAndroidFailed(); });
        QCOMPARE(window.sendSingleAppInfoToAndroid(AppInfo{"Notepad", "C:/n.exe", QIcon()}), 0);
        QVERIFY(!g_lastUploadSucceeded);
        QCOMPARE(lines(kSingleTag), QStringList{"uploading moudle: upload app status:[0]"});
        QCOMPARE(openPrompts().size(), 1);
    }
};

QTEST_MAIN(TestSending)
#include "tst_sending.moc"
