/*
 * Checks the warning dialog for an application that could not be activated. It covers the texts in
 * both languages, the layout and fonts, the read-only message, which buttons hide the dialog and
 * ask for the main window, and how the install button hands the configured page to the desktop's
 * opener. The opener is whatever xdg-open useOpeners puts on PATH, one folder of fake openers per
 * case. Each fake writes a report into the folder named by QUORVEL_TEST_REPORTS. initTestCase
 * gives this process state that a launch must not pass on, init clears the reports and the
 * address, and cleanup kills openers still running.
 */
#include "common/config.h"
#include "platform/program_start.h"
#include "tests/support/launch_report.h"
#include "tests/support/widget_test_env.h"
#include "ui/font_scale_ratio.h"
#include "ui/montage_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Declared for sortedEnvironment, which walks the process's environment as the C library holds it.
extern char** environ;

namespace {

// Written as one line. textsAndForm expects one block for it and two for the Chinese message,
// which contains a newline.
const QString kEnglishMessage = QStringLiteral(
    "Can not active Montage. Please add Montage to Quorvel Assistant manually. If Montage is not "
    "installed.please install it first.");

// The configured address contains a space and a non-ASCII letter. The opener must receive it
// percent-encoded, with the letter as its UTF-8 bytes, and with the query left as it is.
const QString kPage = QStringLiteral("https://example.org/montage download/für-alle?lang=en&x=1");
const QByteArray kEncodedPage = "https://example.org/montage%20download/f%C3%BCr-alle?lang=en&x=1";

// A stand-in for the desktop's opener that ends at once with `exitCode`, writing down its
// arguments as launch_report does.
QByteArray quickOpener(int exitCode)
{
    // The script writes its report under a temporary name and then renames it, so a report the
    // test finds is already complete. IFS set to a control character makes "$*" join the arguments
    // with that character, so spaces inside an argument stay apart from the breaks between
    // arguments. mv is named by full path because PATH holds only the opener folder.
    return "#!/bin/sh\n"
           "IFS=$(printf '\\037')\n"
           "printf 'args=%s\\n' \"$*\" > \"$QUORVEL_TEST_REPORTS/xdg-open.part\"\n"
           "/bin/mv \"$QUORVEL_TEST_REPORTS/xdg-open.part\" \"$QUORVEL_TEST_REPORTS/xdg-open\"\n"
           "exit " + QByteArray::number(exitCode) + "\n";
}

// One that adds its process number to a list and stays at work, as a bare opener running
// the browser itself does.
const char kCountedOpener[] =
    "#!/bin/sh\n"
    "echo $$ >> \"$QUORVEL_TEST_REPORTS/starts\"\n"
    "exec /bin/sleep 60\n";

// Writes the script and makes it executable by its owner only. It returns false if either step
// fails, and initTestCase asserts the result.
bool writeProgram(const QString& path, const QByteArray& text)
{
    return writeContent(path, text)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A snapshot of this process's environment, sorted bytewise. It is later compared whole with the
// opener's environment, so the moment it is taken decides what counts as correct.
QByteArrayList sortedEnvironment()
{
    QByteArrayList entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries << QByteArray(*entry);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The debug lines written while it lives.
class DebugLines
{
public:
    // The shared list is cleared first, so each instance sees only the lines written since it was
    // created. The handler keeps messages of every type. Because s_lines is static, two live
    // instances would share one list.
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

    QString m_reports;
    QByteArrayList m_startEnvironment;
    QByteArray m_path;
    // Opened without close-on-exec. The lasting opener's report must not list it among its
    // descriptors.
    int m_leaked = -1;
    // The SIGPIPE action in force before initTestCase, put back in cleanupTestCase.
    struct sigaction m_sigpipe = {};

    QString here(const QString& name) const { return QDir::current().absoluteFilePath(name); }

    // Puts only the opener folder `name` (bin-<name>) on PATH.
    void useOpeners(const QString& name)
    {
        // PATH then holds only this folder, so the opener is that folder's xdg-open, or nothing at
        // all for bin-none. This is why the scripts name every program they run by full path.
        qputenv("PATH", QFile::encodeName(here(QStringLiteral("bin-") + name)));
    }

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        m_path = qgetenv("PATH");
        m_reports = here(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(m_reports));
        // bin-none stays empty, so no opener can be found when it is on PATH.
        for (const char* folder : {"bin-lasting", "bin-done", "bin-failing", "bin-none", "bin-counted"})
            QVERIFY(QDir().mkpath(here(QLatin1String(folder))));
        // The lasting opener is the launch_report program itself, linked in. Its report records
        // how it was started: signals, descriptors, session and environment.
        QVERIFY(QFile::link(QStringLiteral(LAUNCH_REPORT_PATH), here("bin-lasting/xdg-open")));
        QVERIFY(writeProgram(here("bin-done/xdg-open"), quickOpener(0)));
        QVERIFY(writeProgram(here("bin-failing/xdg-open"), quickOpener(3)));
        QVERIFY(writeProgram(here("bin-counted/xdg-open"), kCountedOpener));

        // What the program does to itself at start: keep the user's environment, then switch
        // off its own GL integration, ignore SIGPIPE, and hold a descriptor an exec would hand on.
        qputenv("QUORVEL_TEST_REPORTS", QFile::encodeName(m_reports));
        qunsetenv("QT_XCB_GL_INTEGRATION");
        qunsetenv("DESKTOP_STARTUP_ID"); // this process's own start's, never handed on
        // The snapshot is taken after keepStartEnvironment and before QT_XCB_GL_INTEGRATION is set
        // again. The opener's environment must therefore match what was kept, without this
        // process's own GL setting.
        platform::keepStartEnvironment();
        m_startEnvironment = sortedEnvironment();
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        // With SIGPIPE ignored here, the lasting opener still has to report no ignored and no
        // blocked signals.
        QCOMPARE(sigaction(SIGPIPE, &ignore, &m_sigpipe), 0);
        // Above 2, so it is not a standard stream; without close-on-exec, an exec would inherit it
        // unless the launch closes it.
        m_leaked = ::open("/dev/null", O_RDONLY);
        QVERIFY(m_leaked > 2);
    }

    void cleanupTestCase()
    {
        ::close(m_leaked);
        sigaction(SIGPIPE, &m_sigpipe, nullptr);
        qputenv("PATH", m_path);
    }

    void init()
    {
        useLanguage(false);
        // Cleared so that a row setting no address never sees the previous row's address. Old
        // reports are removed so they cannot pass for this test's reports.
        montageDownloadUrl.clear();
        QFile::remove(m_reports + QStringLiteral("/xdg-open"));
        QFile::remove(m_reports + QStringLiteral("/starts"));
    }

    // The openers that stay at work are ended here, as nothing else ends them.
    void cleanup()
    {
        // Process numbers of the counted openers, one per line, plus the lasting opener's pid from
        // its report. Empty or missing entries convert to 0.
        QByteArrayList pids = contentOf(m_reports + QStringLiteral("/starts")).split('\n');
        pids << readLaunchReport(m_reports + QStringLiteral("/xdg-open")).value("pid");
        for (const QByteArray& pid : pids) {
            // Only positive numbers are killed, so kill is never given 0, which would signal this
            // whole process group.
            if (pid.toInt() > 0)
                ::kill(pid_t(pid.toInt()), SIGKILL);
        }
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
        // The Chinese message's newline makes a second block; the English one stays a single
        // block.
        QCOMPARE(text->blockCount(), chinese ? 2 : 1);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->centerOnScroll());
        QVERIFY(text->verticalScrollBar()->styleSheet().startsWith("QScrollBar:vertical { max-width: 16px;"));
        QCOMPARE(text->verticalScrollBar()->parentWidget()->parentWidget(), text); // in the editor's scroll-bar box

        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY((flags & Qt::Tool) == Qt::Tool);
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        // The dialog opens at a fixed 524 by 160 and cannot shrink below a height of 160.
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
        // Positions are compared only after show, once the layout has placed the three parts.
        QVERIFY(child(&dialog, "titleWidget")->y() < child(&dialog, "contentWidget")->y());
        QVERIFY(child(&dialog, "contentWidget")->y() < child(&dialog, "widget")->y());
    }

    // The measured ratio is 1.25 here (the test runs at 120 dots per inch).
    void fontsFollowTheMeasuredRatio()
    {
        // Fails here, rather than in the comparisons below, if the 120 dots per inch set in main
        // did not take effect.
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
        // Typing into the read-only editor must leave the message unchanged, while selecting all
        // of it still works.
        QTest::keyClicks(text, "xyz");
        QCOMPARE(text->toPlainText(), kEnglishMessage);
        text->selectAll();
        QCOMPARE(text->textCursor().selectedText(), kEnglishMessage);
    }

    void answersHideTheSameDialog_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("showRequests");
        // Each of the three buttons must hide the dialog, and only activate asks for the main
        // window, once per click.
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
        // A second round shows that the same dialog can be shown and answered again, with the
        // count growing by one per round.
        for (int round = 0; round < 2; ++round) {
            dialog.show();
            QTest::mouseClick(button(&dialog, buttonName.toLatin1().constData()), Qt::LeftButton);
            QVERIFY(dialog.isHidden());
            QCOMPARE(shows.count(), showRequests * (round + 1));
        }
        // The main window is asked for before the dialog goes.
        QCOMPARE(visibleWhenAsked, showRequests == 1);
        // The activate button keeps its English text after being clicked.
        QCOMPARE(child<QPushButton>(&dialog, "activeButton")->text(), QStringLiteral("Active Quorvel assistant"));
    }

    // The page goes to the desktop's opener, started as what the list opens is started; the
    // dialog goes once the opener has taken it, and stays when nothing could.
    void installOpensTheConfiguredPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("openers"); // the folder on PATH
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<bool>("started");
        // handedOver decides which verdict is logged and whether the dialog hides. started decides
        // whether an opener report must appear.
        QTest::newRow("configured, opener still at work") << kPage << "lasting" << true << true;
        QTest::newRow("configured, opener done at once") << kPage << "done" << true << true;
        // The failing opener does run and receives the page, but it exits with status 3, so the
        // dialog stays.
        QTest::newRow("configured, opener fails") << kPage << "failing" << false << true;
        QTest::newRow("none configured") << "" << "lasting" << false << false;
        // An address without a scheme never reaches an opener, including one that looks like a
        // command-line option.
        QTest::newRow("no scheme") << "example.org/montage" << "lasting" << false << false;
        QTest::newRow("no scheme, like an option") << "--help" << "lasting" << false << false;
        // The page is valid, but bin-none offers no xdg-open, so nothing starts and the verdict is
        // a failure.
        QTest::newRow("no opener") << kPage << "none" << false << false;
    }
    void installOpensTheConfiguredPage()
    {
        QFETCH(QString, address);
        QFETCH(QString, openers);
        QFETCH(bool, handedOver);
        QFETCH(bool, started);
        useOpeners(openers);
        montageDownloadUrl = address;
        MontageDialog dialog;
        dialog.show();
        QSignalSpy shows(&dialog, &MontageDialog::signal_showMainDialog);
        DebugLines debug;
        QTest::mouseClick(button(&dialog, "installButton"), Qt::LeftButton);
        // Exactly one debug line is allowed. Any other line written meanwhile makes the lists
        // differ and fails the wait.
        const QStringList verdict{handedOver ? "Open Success." : "Open Failed."};
        QTRY_VERIFY2_WITH_TIMEOUT(debug.lines() == verdict, qPrintable(debug.lines().join(" | ")), 10000);
        QCOMPARE(dialog.isHidden(), handedOver);
        // Installing never asks for the main window, whether or not the page was handed over.
        QCOMPARE(shows.count(), 0);

        const QString report = m_reports + QStringLiteral("/xdg-open");
        if (!started) {
            // Cases that must start nothing allow 300 ms for a stray opener to write a report
            // before its absence is checked.
            QTest::qWait(300);
            QVERIFY2(!QFile::exists(report), contentOf(report).constData());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 10000);
        const QMap<QByteArray, QByteArray> got = readLaunchReport(report);
        const QByteArray what = contentOf(report);
        QVERIFY2(got.value("args") == kEncodedPage, what.constData());
        // Only the linked launch_report records how it was started; the quick scripts write just
        // their arguments.
        if (openers != QLatin1String("lasting"))
            return;
        // The report's ignored and blocked fields must read 0 even though this process ignores
        // SIGPIPE. Standard input must be /dev/null, and no extra descriptor such as m_leaked may
        // be open.
        QVERIFY2(got.value("ignored") == "0" && got.value("blocked") == "0", what.constData());
        QVERIFY2(got.value("stdin") == "/dev/null", what.constData());
        QVERIFY2(got.value("fds").isEmpty(), what.constData());
        // A session of its own and no controlling terminal: the opener is detached from this
        // test's session.
        QVERIFY2(got.value("sid") != QByteArray::number(getsid(0)) && got.value("ctty") == "no",
                 what.constData());
        const QByteArrayList environment = launchReportEnvironment(report);
        QVERIFY2(!environment.contains("QT_XCB_GL_INTEGRATION=none"), environment.join(' ').constData());
        // The whole environment must equal the start-up snapshot, with nothing added or dropped by
        // this process.
        QCOMPARE(environment, m_startEnvironment);
    }

    // A click while the opener has not said yet how it went opens the page no second time;
    // once it has, the next click opens it again.
    void oneOpenerAtATime()
    {
        useOpeners(QStringLiteral("counted"));
        montageDownloadUrl = kPage;
        const QString starts = m_reports + QStringLiteral("/starts");
        MontageDialog dialog;
        QPushButton* install = button(&dialog, "installButton");
        // The counted opener sleeps for a minute, so it is still running throughout both rounds.
        for (int round = 1; round <= 2; ++round) {
            dialog.show();
            // Created per round, so each round sees only its own verdict.
            DebugLines debug;
            QTest::mouseClick(install, Qt::LeftButton);
            QTest::mouseClick(install, Qt::LeftButton); // long before the opener's two seconds
            QTRY_VERIFY2_WITH_TIMEOUT(debug.lines() == QStringList{"Open Success."},
                                      qPrintable(debug.lines().join(" | ")), 10000);
            QVERIFY(dialog.isHidden());
            // starts gains one line per round, reading 1 after the first round and 2 after the
            // second. So the second click of each round started nothing, and a click after the
            // verdict starts an opener again.
            QCOMPARE(contentOf(starts).count('\n'), round);
        }
    }

    void dragsByItsBody()
    {
        MontageDialog dialog;
        dialog.move(100, 100);
        dialog.show();
        QWidget* title = child(&dialog, "titleLabel");
        const QPoint at = title->rect().center();
        QTest::mousePress(title, Qt::LeftButton, {}, at);
        // The event's button is NoButton and its buttons are LeftButton, as for a real move with
        // the button held. The dialog must follow the move from (100, 100) to (130, 120).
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
    // The font setting must be in the environment before the application object is created.
    QApplication app(argc, argv);
    TestMontageDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_montage_dialog.moc"
