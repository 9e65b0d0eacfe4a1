/*
 * Checks how the main window answers a program name sent by the device, for both families:
 * slot_openProcFromFileName for the newer one, slot_openProcFromFileNameRa2Ra3 for the compatible
 * one. Each case writes records whose paths point at recorder programs that StartRecord writes and
 * observes, builds a window, and calls the slot once. It then checks which recorders started,
 * which prompts and montage dialog are visible, whether the main window shows, the recorded key
 * events, and the log lines tagged with the slot's name. cleanup deletes prompts and montage
 * dialogs because they outlive each window. main clears DISPLAY before the application starts.
 */
#include "app/main_window.h"
#include "tests/support/keyboard_recorder.h"
#include "tests/support/log_capture.h"
#include "tests/support/start_record.h"
#include "tests/support/widget_test_env.h"
#include "ui/dialog_moving.h"
#include "ui/hint_dialog.h"
#include "ui/montage_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

using Keys = QVector<KeyboardRecorder::Event>;

// Log tags that LogCapture::messages filters by, one per family's slot.
const char kNewerTag[] = "MainDialog::slot_openProcFromFileName";
const char kCompatibleTag[] = "MainDialog::slot_openProcFromFileNameRa2Ra3";

// An entry is "name|program": program is a recorder in bin/ of the working folder, or
// "missing" for a file that is not there (the shell answers 2, file not found).
QString programPath(const QString& program)
{
    return QDir::current().absoluteFilePath(QStringLiteral("bin/") + program);
}

// Each entry is "name|program". section('|', 1) keeps everything after the first bar, and an empty
// name such as "|a" is written as it is. A '#' in a name is escaped because '#' separates name
// from path. For example, "Germany#IE-home|a" gives "APP[0]=Germany\#IE-home#<cwd>/bin/a".
void writeEntries(const QStringList& entries, StartRecord& starts)
{
    QByteArray records;
    for (int i = 0; i < entries.size(); ++i) {
        const QString name = entries[i].section('|', 0, 0);
        const QString program = entries[i].section('|', 1);
        if (program != QLatin1String("missing"))
            QVERIFY(starts.writeProgram(programPath(program)));
        QString escaped = name;
        escaped.replace('#', QLatin1String("\\#"));
        records += QStringLiteral("APP[%1]=%2#%3\n").arg(i).arg(escaped, programPath(program)).toUtf8();
    }
    writeRecords(records);
}

QStringList startedPrograms(const StartRecord& starts)
{
    QStringList programs;
    for (const QStringList& start : starts.starts())
        programs << QFileInfo(start.value(0)).fileName();
    return programs;
}

template <typename T>
QList<T*> visibleTopLevels()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only visible top-level widgets of type T are kept. Hidden dialogs a window keeps alive
        // are skipped.
        if (auto* typed = qobject_cast<T*>(w); typed != nullptr && typed->isVisible())
            found << typed;
    }
    return found;
}

QStringList promptTexts()
{
    QStringList texts;
    for (HintDialog* prompt : visibleTopLevels<HintDialog>())
        texts << prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text();
    texts.sort();
    return texts;
}

KeyboardRecorder::Event key(unsigned char vk, unsigned char scan, unsigned long flags)
{
    return {vk, scan, flags, 0};
}

} // namespace

// Registers Keys so it can be a QTest data column.
Q_DECLARE_METATYPE(Keys)

class TestRequests : public QObject
{
    Q_OBJECT

    // Waits until the expected programs have started, then a little longer for any that
    // should not have.
    static QStringList startsSettled(const StartRecord& starts, int expected)
    {
        // The QTRY macro returns on failure. Wrapping it in a void lambda lets it sit in a
        // function that returns a list.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(starts.starts().size() >= expected, 15000); }();
        // After the expected count arrives, 300 ms more lets any start that should not happen show
        // up.
        QTest::qWait(300);
        QStringList programs = startedPrograms(starts);
        programs.sort();
        return programs;
    }

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        // Removing the records file means every test begins with no entries until writeEntries
        // runs.
        QFile::remove(recordsPath());
    }

    void cleanup()
    {
        // Prompts, and the dialogs the main windows keep for the process's life.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Deleting these leaves visibleTopLevels in the next test seeing only its own dialogs.
            if (qobject_cast<HintDialog*>(w) != nullptr || qobject_cast<MontageDialog*>(w) != nullptr)
                delete w;
        }
    }

    void newerFamily_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("started"); // sorted
        QTest::addColumn<QStringList>("prompts"); // sorted
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("montageShown");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("log"); // after the first line

        const QStringList none;
        // An empty request shows a prompt and the main window. The entry with an empty name is not
        // started.
        QTest::newRow("empty")
            << false << QStringList{"|a"} << "" << none
            << QStringList{" Receive empty commands from smart system . "} << true << false << Keys{} << none;
        QTest::newRow("empty, Chinese")
            << true << none << "" << none << QStringList{" 从智能设备接收的指令为空 . "} << true << false
            << Keys{} << none;
        // A request equal to either title, in either language, shows the main window and starts
        // nothing, even though an entry of that name exists.
        for (bool chinese : {false, true}) {
            for (const char* title : {"Quorvel assistant", "Quorvel助手"}) {
                QTest::addRow("title %s, %s interface", title, chinese ? "Chinese" : "English")
                    << chinese << QStringList{QStringLiteral("%1|a").arg(QString::fromUtf8(title))}
                    << QString::fromUtf8(title) << none << none << true << false << Keys{}
                    << QStringList{QStringLiteral("Android try to open: (%1)").arg(QString::fromUtf8(title))};
            }
        }
        // Montage Receiver entries start and the window stays hidden. The missing program fails
        // without any prompt.
        QTest::newRow("receiver with two entries, one failing")
            << false << QStringList{"Montage Receiver|a", "Other|b", "Montage Receiver|missing"}
            << "Montage Receiver" << QStringList{"a"} << none << false << false << Keys{} << none;
        // With no Montage Receiver entry, the montage dialog is shown instead.
        QTest::newRow("receiver without an entry")
            << false << QStringList{"Other|b"} << "Montage Receiver" << none << none << false << true
            << Keys{} << none;
        const QString germany = QStringLiteral("---Android commands on Germany firwmare. ");
        // The exact command is handled as a browser command and logged. The entry of the same name
        // does not start.
        QTest::newRow("browser command beats an entry of that name")
            << false << QStringList{"Germany#IE-home|a"} << "Germany#IE-home" << none << none << false
            << false << Keys{} << QStringList{germany, "---Android commands to open IE-HOME"};
        // Command matching is case-sensitive: the lower-case text falls through to the entries,
        // and its entry starts.
        QTest::newRow("lower-case command is an entry name")
            << false << QStringList{"germany#IE-home|a"} << "germany#IE-home" << QStringList{"a"} << none
            << false << false << Keys{}
            << QStringList{"---Android commands to open fileName[QString] : (germany#IE-home)",
                           "---Android commands to open fileName[0] : (germany#IE-home)",
                           "g_appInfoVector.at(0)._fileName(germany#IE-home)=?=fileName(germany#IE-home) .",
                           "Android try to open: (germany#IE-home) success ."};
        // The volume commands need no entries. Each one produces the two key events listed.
        QTest::newRow("volume up")
            << false << none << "Germany#volume-plus" << none << none << false << false
            << Keys{key(0xAF, 0x30, 1), key(0xAF, 0x30, 3)} << QStringList{germany};
        QTest::newRow("volume down")
            << false << none << "Germany#volume-minus" << none << none << false << false
            << Keys{key(0xAE, 0x2E, 1), key(0xAE, 0x2E, 3)} << QStringList{germany};
        // Text that does not begin with the command prefix logs only the command line. It starts
        // nothing and sends no keys.
        QTest::newRow("other Germany# text")
            << false << QStringList{"xGermany#zoom|a"} << "xGermany#zoom" << none << none << false << false
            << Keys{} << QStringList{germany};
        // Every entry of the name starts, in list order. The log shows each index checked,
        // non-matching ones included.
        QTest::newRow("two entries of one name, in list order")
            << false << QStringList{"Paint|a", "Other|c", "Paint|b"} << "Paint" << QStringList{"a", "b"}
            << none << false << false << Keys{}
            << QStringList{"---Android commands to open fileName[QString] : (Paint)",
                           "---Android commands to open fileName[0] : (Paint)",
                           "g_appInfoVector.at(0)._fileName(Paint)=?=fileName(Paint) .",
                           "Android try to open: (Paint) success .",
                           "---Android commands to open fileName[1] : (Other)",
                           "---Android commands to open fileName[2] : (Paint)",
                           "g_appInfoVector.at(2)._fileName(Paint)=?=fileName(Paint) .",
                           "Android try to open: (Paint) success ."};
        // Each failed start opens its own prompt and shows the main window.
        QTest::newRow("two failures, two prompts")
            << false << QStringList{"记事本|missing", "记事本|missing"} << "记事本" << none
            << QStringList{" Excute 记事本 failed . ", " Excute 记事本 failed . "} << true << false << Keys{}
            << QStringList{"---Android commands to open fileName[QString] : (记事本)",
                           "---Android commands to open fileName[0] : (记事本)",
                           "g_appInfoVector.at(0)._fileName(记事本)=?=fileName(记事本) .",
                           "---Android commands to open fileName[1] : (记事本)",
                           "g_appInfoVector.at(1)._fileName(记事本)=?=fileName(记事本) ."};
        QTest::newRow("failure, Chinese prompt")
            << true << QStringList{"Paint|missing"} << "Paint" << none << QStringList{" 执行 Paint 应用失败。 "}
            << true << false << Keys{}
            << QStringList{"---Android commands to open fileName[QString] : (Paint)",
                           "---Android commands to open fileName[0] : (Paint)",
                           "g_appInfoVector.at(0)._fileName(Paint)=?=fileName(Paint) ."};
        // "Pain" does not match "Paint": names must be equal, not just share a prefix.
        QTest::newRow("name no entry has")
            << false << QStringList{"Paint|a"} << "Pain" << none << none << false << false << Keys{}
            << QStringList{"---Android commands to open fileName[QString] : (Pain)",
                           "---Android commands to open fileName[0] : (Paint)"};
    }
    void newerFamily()
    {
        QFETCH(bool, chinese);
        QFETCH(QStringList, entries);
        QFETCH(QString, request);
        QFETCH(QStringList, started);
        QFETCH(QStringList, prompts);
        QFETCH(bool, windowShown);
        QFETCH(bool, montageShown);
        QFETCH(Keys, keys);
        QFETCH(QStringList, log);
        useLanguage(chinese);
        StartRecord starts;
        writeEntries(entries, starts);
        KeyboardRecorder keyboard;
        MainDialog window;
        // A fixed window position gives the centring check a known parent geometry.
        window.move(200, 100);
        LogCapture capture;

        window.slot_openProcFromFileName(request);

        QCOMPARE(startsSettled(starts, started.size()), started);
        QCOMPARE(promptTexts(), prompts);
        QCOMPARE(window.isVisible(), windowShown);
        const QList<MontageDialog*> montage = visibleTopLevels<MontageDialog>();
        QCOMPARE(montage.size(), montageShown ? 1 : 0);
        if (montageShown) {
            // A probe of the dialog's size, centred with the same helper, gives the position the
            // montage dialog must have.
            QWidget probe;
            probe.resize(montage[0]->size());
            moveToParentCenter(&probe, &window);
            QCOMPARE(montage[0]->pos(), probe.pos());
        }
        QCOMPARE(keyboard.events(), keys);
        // The first tagged log line always echoes the request; the row's lines follow.
        QCOMPARE(capture.messages(kNewerTag),
                 QStringList{QStringLiteral("---Android commands to open program: (%1)").arg(request)} + log);
    }

    void receiverDialogIsOneWindowShownAgain()
    {
        MainDialog window;
        window.slot_openProcFromFileName(QStringLiteral("Montage Receiver"));
        const QList<MontageDialog*> first = visibleTopLevels<MontageDialog>();
        QCOMPARE(first.size(), 1);
        // Cancel hides the dialog; asking again shows the same object, not a new one.
        QTest::mouseClick(first[0]->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(visibleTopLevels<MontageDialog>().isEmpty());
        window.slot_openProcFromFileName(QStringLiteral("Montage Receiver"));
        QCOMPARE(visibleTopLevels<MontageDialog>(), first);

        // Activating shows the main window before the dialog goes.
        QVERIFY(!window.isVisible());
        QTest::mouseClick(first[0]->findChild<QPushButton*>(QStringLiteral("activeButton")), Qt::LeftButton);
        QVERIFY(window.isVisible());
        // Activation shows the main window at 735 by 840 and hides the dialog.
        QCOMPARE(window.size(), QSize(735, 840));
        QVERIFY(first[0]->isHidden());
    }

    void compatibleFamily_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("started");
        const QStringList none;
        QTest::newRow("empty") << QStringList{"|a"} << "" << none;
        // The compatible family starts every entry of the name and skips the missing one. It
        // treats the newer family's titles and commands as plain names, and matches
        // case-sensitively.
        QTest::newRow("every entry of the name")
            << QStringList{"Paint|a", "Other|c", "Paint|b", "Paint|missing"} << "Paint" << QStringList{"a", "b"};
        QTest::newRow("the words of the newer family are plain names")
            << QStringList{"Quorvel assistant|a", "Montage Receiver|b", "Germany#IE-home|c"} << "Germany#IE-home"
            << QStringList{"c"};
        QTest::newRow("a name no entry has") << QStringList{"Paint|a"} << "paint" << none;
    }
    void compatibleFamily()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, request);
        QFETCH(QStringList, started);
        StartRecord starts;
        writeEntries(entries, starts);
        KeyboardRecorder keyboard;
        MainDialog window;
        LogCapture capture;

        window.slot_openProcFromFileNameRa2Ra3(request);

        QCOMPARE(startsSettled(starts, started.size()), started);
        // The compatible family shows no prompt, window or dialog, sends no keys and logs only the
        // echo line.
        QVERIFY(promptTexts().isEmpty());
        QVERIFY(!window.isVisible());
        QVERIFY(visibleTopLevels<MontageDialog>().isEmpty());
        QVERIFY(keyboard.events().isEmpty());
        QCOMPARE(capture.messages(kCompatibleTag),
                 QStringList{QStringLiteral("---Android commands to open program: (%1)").arg(request)});
    }
};

int main(int argc, char** argv)
{
    // No window system for the window layer: no browser window can be found.
    qunsetenv("DISPLAY");
    // The application is created only after DISPLAY is unset, so the window layer starts without
    // it.
    QApplication app(argc, argv);
    TestRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_requests.moc"
