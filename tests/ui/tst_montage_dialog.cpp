#include "common/config.h"
#include "tests/support/widget_test_env.h"
#include "ui/font_scale_ratio.h"
#include "ui/montage_dialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kEnglishMessage = QStringLiteral(
    "Can not active Montage. Please add Montage to Quorvel Assistant manually. If Montage is not "
    "installed.please install it first.");

// Takes the place of the desktop's browser for one scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// The debug lines written while it lives.
class DebugLines
{
public:
    DebugLines() { s_lines.clear(), m_previous = qInstallMessageHandler(handler); }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList DebugLines::s_lines;

QPushButton* button(QWidget* dialog, const char* name)
{
    return child<QPushButton>(dialog, name);
}

} // namespace

class TestMontageDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void init()
    {
        useLanguage(false);
        montageDownloadUrl.clear();
    }

    void textsAndForm_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("texts"); // title, activate, install, cancel
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << false
                                 << QStringList{"Quorvel assistant", "Active Quorvel assistant",
                                                "Install Montage", "Cancel"}
                                 << kEnglishMessage;
        QTest::newRow("Chinese") << true
                                 << QStringList{"Quorvel助手", "激活Quorvel助手", "安装Montage", "取消"}
                                 << QStringLiteral("激活Montage失败，请手动添加到Quorvel助手。\n"
                                                   "如果没有安装,请先安装。");
    }
    void textsAndForm()
    {
        QFETCH(bool, chinese);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        useLanguage(chinese);
        MontageDialog dialog;
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.objectName(), QStringLiteral("MontageDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvel assistant "));
        QCOMPARE(child<QLabel>(&dialog, "titleLabel")->text(), texts[0]);
        QCOMPARE(button(&dialog, "activeButton")->text(), texts[1]);
        QCOMPARE(button(&dialog, "installButton")->text(), texts[2]);
        QCOMPARE(button(&dialog, "cancelButton")->text(), texts[3]);
        auto* text = child<QPlainTextEdit>(&dialog, "plainTextEdit");
        QCOMPARE(text->toPlainText(), message);
        QCOMPARE(text->blockCount(), chinese ? 2 : 1);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->centerOnScroll());
        QVERIFY(text->verticalScrollBar()->styleSheet().startsWith("QScrollBar:vertical { max-width: 16px;"));
        QCOMPARE(text->verticalScrollBar()->parentWidget()->parentWidget(), text); // in the editor's scroll-bar box

        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY((flags & Qt::Tool) == Qt::Tool);
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QCOMPARE(dialog.size(), QSize(524, 160));
        QCOMPARE(dialog.minimumSize(), QSize(0, 160));
        QCOMPARE(button(&dialog, "closeButton")->styleSheet().size(), 185);
        QCOMPARE(button(&dialog, "closeButton")->focusPolicy(), Qt::NoFocus);
        for (const char* name : {"activeButton", "installButton", "cancelButton"})
            QCOMPARE(button(&dialog, name)->styleSheet().size(), 380);
        QCOMPARE(child(&dialog, "label")->styleSheet(),
                 QStringLiteral("border-image: url(:/Resource/images/warning.png);\n"));
        // Title bar, message, button bar: in that order down the dialog.
        QCOMPARE(child(&dialog, "closeButton")->parentWidget(), child(&dialog, "titleWidget"));
        QCOMPARE(child(&dialog, "cancelButton")->parentWidget(), child(&dialog, "widget"));
        QCOMPARE(child(&dialog, "label")->parentWidget(), child(&dialog, "widget_2"));
        QCOMPARE(text->parentWidget(), child(&dialog, "contentWidget"));
        dialog.show();
        QVERIFY(child(&dialog, "titleWidget")->y() < child(&dialog, "contentWidget")->y());
        QVERIFY(child(&dialog, "contentWidget")->y() < child(&dialog, "widget")->y());
    }

    // The measured ratio is 1.25 here (the test runs at 120 dots per inch).
    void fontsFollowTheMeasuredRatio()
    {
        QVERIFY(qAbs(FontScaleRatio::instance()->computeRatio() - 1.25) < 0.02);
        MontageDialog dialog;
        QCOMPARE(child(&dialog, "titleLabel")->font().pointSize(), 10); // 12 / 1.25
        for (const char* name : {"plainTextEdit", "activeButton", "installButton", "cancelButton"}) {
            QCOMPARE(child(&dialog, name)->font().pointSize(), 10); // 13 / 1.25
            QCOMPARE(child(&dialog, name)->font().family(), QStringLiteral("Helvetica"));
        }
        QCOMPARE(dialog.font().pointSize(), 10);
    }

    void typingChangesNothing()
    {
        MontageDialog dialog;
        dialog.show();
        auto* text = child<QPlainTextEdit>(&dialog, "plainTextEdit");
        QTest::keyClicks(text, "xyz");
        QCOMPARE(text->toPlainText(), kEnglishMessage);
        text->selectAll();
        QCOMPARE(text->textCursor().selectedText(), kEnglishMessage);
    }

    void answersHideTheSameDialog_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("showRequests");
        QTest::newRow("activate") << "activeButton" << 1;
        QTest::newRow("cancel") << "cancelButton" << 0;
        QTest::newRow("close") << "closeButton" << 0;
    }
    void answersHideTheSameDialog()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, showRequests);
        MontageDialog dialog;
        bool visibleWhenAsked = false;
        QSignalSpy shows(&dialog, &MontageDialog::signal_showMainDialog);
        connect(&dialog, &MontageDialog::signal_showMainDialog, this,
                [&] { visibleWhenAsked = dialog.isVisible(); });
        for (int round = 0; round < 2; ++round) {
            dialog.show();
            QTest::mouseClick(button(&dialog, buttonName.toLatin1().constData()), Qt::LeftButton);
            QVERIFY(dialog.isHidden());
            QCOMPARE(shows.count(), showRequests * (round + 1));
        }
        // The main window is asked for before the dialog goes.
        QCOMPARE(visibleWhenAsked, showRequests == 1);
        QCOMPARE(child<QPushButton>(&dialog, "activeButton")->text(), QStringLiteral("Active Quorvel assistant"));
    }

    void installOpensTheConfiguredPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("configured") << "quorvel-test://example.org/montage download" << true;
        QTest::newRow("none configured") << "" << false;
    }
    void installOpensTheConfiguredPage()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UrlCatcher browser;
        QDesktopServices::setUrlHandler("quorvel-test", &browser, "open");
        montageDownloadUrl = address;
        MontageDialog dialog;
        dialog.show();
        QSignalSpy shows(&dialog, &MontageDialog::signal_showMainDialog);
        DebugLines debug;
        QTest::mouseClick(button(&dialog, "installButton"), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("quorvel-test");
        QCOMPARE(debug.lines(), QStringList{opened ? "Open Success." : "Open Failed."});
        QCOMPARE(dialog.isHidden(), opened);
        QCOMPARE(shows.count(), 0);
        if (opened)
            QCOMPARE(browser.opened, QList<QUrl>{QUrl("quorvel-test://example.org/montage%20download")});
    }

    void dragsByItsBody()
    {
        MontageDialog dialog;
        dialog.move(100, 100);
        dialog.show();
        QWidget* title = child(&dialog, "titleLabel");
        const QPoint at = title->rect().center();
        QTest::mousePress(title, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 20), title->mapToGlobal(at) + QPoint(30, 20),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(title, &move);
        QCOMPARE(dialog.pos(), QPoint(130, 120));
    }
};

int main(int argc, char** argv)
{
    // 120 dots per inch make the measured font scale ratio 1.25.
    qputenv("QT_FONT_DPI", "120");
    QApplication app(argc, argv);
    TestMontageDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_montage_dialog.moc"
