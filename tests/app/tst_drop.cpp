// Adding entries by dropping files, shortcuts and folders on the main window.

#include "app/main_window.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "tests/app/newer_link.h"
#include "tests/app/window_events.h"
#include "tests/support/test_pe.h"
#include "tests/support/test_shell_link.h"
#include "tests/support/widget_test_env.h"
#include "ui/upload_widget.h"
#include "ui/zlist_widget.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Prompt texts are compared exactly as the program shows them, spelling and spacing included.
const QString kUnsupported = QStringLiteral("Format not supported. You can add .exe and file folder only . ");
const QString kNotAProgram = QStringLiteral("The target file type is not excutable or floder .");
const QString kAlreadyListed = QStringLiteral("The item is already in the list .");

// Absolute path below the current folder, where initTestCase makes every test file.
QString at(const QString& relative)
{
    return QDir::current().absoluteFilePath(relative);
}

// Creates the parent folders first; a failed open records a test failure and skips the write.
void writeFile(const QString& relative, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(relative).path());
    QFile file(relative);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void writeShortcut(const QString& relative, const QString& target)
{
    TestShellLink link;
    link.localBasePath = target; // empty: the shortcut records a network path only
    writeFile(relative, buildTestShellLink(link).bytes);
}

QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One string per row: the shown name, a space, then the tool tip (the path); oneItem splits it at
// the first space, so names compared there must hold no space.
QStringList tiles(ZListWidget* list)
{
    QStringList shown;
    for (int row = 0; row < list->count(); ++row)
        shown << list->item(row)->text() + ' ' + list->item(row)->toolTip();
    return shown;
}

// Lines written to the debug stream while it lives.
class DebugLines
{
public:
    // The static list is pointed at this object before the handler goes in, so no message finds it
    // null; a second instance living at once would redirect that pointer.
    DebugLines() { s_lines = &lines; m_previous = qInstallMessageHandler(collect); }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int count(const QString& start) const
    {
        int n = 0;
        for (const QString& line : lines)
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }
    QStringList lines;

private:
    // Keeps only debug messages and does not pass anything on to the previous handler, so the
    // collected lines stay out of the test output.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtDebugMsg && s_lines)
            s_lines->append(text);
    }
    // Shared by the static handler, which cannot reach the instance otherwise.
    static inline QStringList* s_lines = nullptr;
    // Restored on destruction, so handlers installed elsewhere survive the collection.
    QtMessageHandler m_previous = nullptr;
};

// Each file write of the list logs this line once.
const QString kWriteTrace = QStringLiteral("1.>>>>>>>>");

} // namespace

class TestDrop : public QObject
{
    Q_OBJECT

    ZListWidget* list(MainDialog& window) { return child<ZListWidget>(&window, "listWidget"); }

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        // A program with an icon of its own, and the items the cases drop.
        const TestPe program = buildTestPe({TestIconGroup{{TestIconImage{32, 32, 32, dibIconImage(32, 32, 0xCC2200)}}}});
        writeFile("tools/viewer.exe", program.bytes);
        writeFile("tools/report.viewer.exe", program.bytes);
        writeFile("tools/Paint.EXE", program.bytes);
        writeFile("other/viewer.exe", program.bytes);
        writeFile("docs/notes.txt", "notes");
        // Empty files with mixed-case suffixes, which classification expects to be turned away.
        writeFile("docs/Tool.Exe", "");
        writeFile("docs/Tool.Lnk", "");
        QVERIFY(QDir().mkpath("Project.Files"));
        QVERIFY(QDir().mkpath("Reports"));
        QVERIFY(QDir().mkpath("links"));
        // Symbolic links to a folder, one of them named with .lnk, so a folder behind a
        // shortcut-like name is met too.
        QVERIFY(QFile::link(at("Project.Files"), "links/data"));
        QVERIFY(QFile::link(at("Project.Files"), "links/folder.lnk"));
        writeShortcut("links/Viewer.lnk", at("tools/viewer.exe"));
        writeShortcut("links/Notes.LNK", at("docs/notes.txt"));
        // A shortcut with no local target.
        writeShortcut("links/Share.lnk", QString());
        // Names of 50 and 51 ASCII bytes, and 17 characters of three UTF-8 bytes each (51 bytes),
        // to meet the newer family's name limit from both sides.
        writeFile("long/" + QString(50, 'a') + ".exe", program.bytes);
        writeFile("long/" + QString(51, 'b') + ".exe", program.bytes);
        writeFile("long/" + QString(17, QChar(0x4E2D)) + ".exe", program.bytes);
        // A program named like the dialog's own title, used by the newer family's row that expects
        // no transfer.
        writeFile("tools/Quorvel assistant.exe", program.bytes);
    }

    void init()
    {
        // Each case starts in the compatible family, English, scale 1, with no earlier upload
        // success and no list file.
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        g_isNewerSeries = false;
        g_lastUploadSucceeded = false;
        QFile::remove(recordsPath());
    }

    // Closes any prompt a case left open, so the next case's sortedPromptTexts sees only its own.
    void cleanup() { closeOpenPrompts(); }

    void classification_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        // Kinds as checkFileType returns them: 0 folder, 1 shortcut, 2 program, -1 anything else.
        // Suffixes count only all lower or all upper case, and a program need not exist.
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("folder") << "Project.Files" << 0;
        QTest::newRow("symbolic link to a folder") << "links/data" << 0;
        QTest::newRow("shortcut to a folder") << "links/folder.lnk" << 0;
        QTest::newRow("lnk") << "links/Viewer.lnk" << 1;
        QTest::newRow("LNK") << "links/Notes.LNK" << 1;
        QTest::newRow("exe") << "tools/viewer.exe" << 2;
        QTest::newRow("EXE") << "tools/Paint.EXE" << 2;
        QTest::newRow("Exe") << "docs/Tool.Exe" << -1;
        QTest::newRow("Lnk") << "docs/Tool.Lnk" << -1;
        QTest::newRow("document") << "docs/notes.txt" << -1;
        QTest::newRow("missing program") << "gone/app.exe" << 2;
    }
    void classification()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        MainDialog window;
        // The empty row is passed as it is; made absolute it would name the current folder and
        // come out as 0.
        QCOMPARE(window.checkFileType(QFileInfo(path.isEmpty() ? path : at(path))), kind);
    }

    // One item dropped on an empty list (compatible family): the entry it yields, or the
    // prompt that turns it away.
    void oneItem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tile"); // name and path; empty: not added
        QTest::addColumn<QString>("prompt");
        // A program keeps its name up to the last dot, a folder is cut at its first dot, and a
        // shortcut loses its suffix whatever it points at.
        QTest::newRow("program") << "tools/viewer.exe" << "viewer " + at("tools/viewer.exe") << "";
        QTest::newRow("name with a dot") << "tools/report.viewer.exe"
                                         << "report.viewer " + at("tools/report.viewer.exe") << "";
        QTest::newRow("folder with a dot") << "Project.Files" << "Project " + at("Project.Files") << "";
        QTest::newRow("symbolic link to a folder") << "links/data" << "data " + at("links/data") << "";
        QTest::newRow("shortcut to a folder") << "links/folder.lnk" << "folder " + at("links/folder.lnk") << "";
        QTest::newRow("shortcut to a program") << "links/Viewer.lnk" << "Viewer " + at("links/Viewer.lnk") << "";
        QTest::newRow("shortcut without a target") << "links/Share.lnk" << "Share " + at("links/Share.lnk") << "";
        QTest::newRow("shortcut to a document") << "links/Notes.LNK" << "" << kNotAProgram;
        QTest::newRow("Exe") << "docs/Tool.Exe" << "" << kUnsupported;
        QTest::newRow("Lnk") << "docs/Tool.Lnk" << "" << kUnsupported;
        QTest::newRow("document") << "docs/notes.txt" << "" << kUnsupported;
    }
    void oneItem()
    {
        QFETCH(QString, path);
        QFETCH(QString, tile);
        QFETCH(QString, prompt);
        MainDialog window;
        dropFiles(&window, {at(path)});
        QCOMPARE(tiles(list(window)), tile.isEmpty() ? QStringList() : QStringList{tile});
        // Name and path are split back out to build the expected record line, APP[0]=name#path.
        const QString name = tile.section(' ', 0, 0), filePath = tile.section(' ', 1);
        QCOMPARE(readRecords(), tile.isEmpty() ? QByteArray() : "APP[0]=" + (name + '#' + filePath).toUtf8() + '\n');
        QCOMPARE(sortedPromptTexts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        // The unsupported prompt is laid out 60 px narrower than a plain hint dialog given the
        // same text with setInfo(prompt, -2).
        if (prompt == kUnsupported) {
            HintDialog plain;
            plain.setInfo(prompt, -2);
            QCOMPARE(openPrompts().first()->width(), plain.width() - 60);
        }
    }

    void iconsFollowTheKind()
    {
        MainDialog window;
        // A program, a shortcut with a target and one without, in that order.
        dropFiles(&window, {at("tools/viewer.exe"), at("links/Viewer.lnk"), at("links/Share.lnk")});
        ZListWidget* l = list(window);
        QCOMPARE(l->count(), 3);
        const QImage programIcon = imageOf(QIcon(MainDialog::extractExeIcon(at("tools/viewer.exe"))));
        // The extracted icon's middle pixel is the colour the test program was built with, so the
        // comparisons below cannot pass on two blank images.
        QCOMPARE(programIcon.pixelColor(16, 16), QColor(0xCC, 0x22, 0x00));
        QCOMPARE(imageOf(l->item(0)->icon()), programIcon);
        QCOMPARE(imageOf(l->item(1)->icon()), programIcon); // the target's icon
        const QIcon own = QFileIconProvider().icon(QFileInfo(at("links/Share.lnk")));
        // A shortcut without a target gets the platform's file icon, compared after the same trip
        // through a 100×100 pixmap.
        QCOMPARE(imageOf(l->item(2)->icon()), imageOf(QIcon(own.pixmap(100, 100))));
    }

    // Folders are told apart by the name shown, programs and shortcuts by path.
    void duplicates_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prompt"); // empty: added
        QTest::newRow("folder named like a program")
            << QByteArray("APP[0]=Reports#/opt/Reports.exe\n") << "Reports" << "列表中已存在此项 .";
        QTest::newRow("same program") << "APP[0]=viewer#" + at("tools/viewer.exe").toUtf8() + '\n'
                                      << "tools/viewer.exe" << "列表中已存在此项.";
        QTest::newRow("same shortcut") << "APP[0]=x#" + at("links/Viewer.lnk").toUtf8() + '\n'
                                       << "links/Viewer.lnk" << "列表中已存在此项.";
        // The same name at another path is added: programs are compared by path.
        QTest::newRow("program named alike elsewhere")
            << "APP[0]=viewer#" + at("tools/viewer.exe").toUtf8() + '\n' << "other/viewer.exe" << "";
    }
    void duplicates()
    {
        QFETCH(QByteArray, records);
        QFETCH(QString, path);
        QFETCH(QString, prompt);
        // Chinese prompts, as the rows' texts are.
        useLanguage(true);
        writeRecords(records);
        MainDialog window;
        // Made after the dialog, so only writes caused by the drop are counted.
        DebugLines debug;
        dropFiles(&window, {at(path)});
        QCOMPARE(sortedPromptTexts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        // One prefilled entry, and a second only if the drop was taken.
        QCOMPARE(list(window)->count(), prompt.isEmpty() ? 2 : 1);
        QCOMPARE(debug.count(kWriteTrace), prompt.isEmpty() ? 1 : 0);
    }

    void aDropOfSeveralItemsHandlesEachOnItsOwn()
    {
        writeRecords("APP[0]=viewer#" + at("tools/viewer.exe").toUtf8() + '\n');
        MainDialog window;
        DebugLines debug;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(at("tools/Paint.EXE")), QUrl::fromLocalFile(at("tools/viewer.exe")),
                      QUrl::fromLocalFile(at("tools/report.viewer.exe")), QUrl("https://example.com/app.exe")});
        list(window)->setCurrentRow(0);
        dragAndDrop(&window, data);
        QCOMPARE(tiles(list(window)), QStringList({"viewer " + at("tools/viewer.exe"), "Paint " + at("tools/Paint.EXE"),
                                                   "report.viewer " + at("tools/report.viewer.exe")}));
        // Sorted, so the two prompts compare whatever order they were shown in.
        QCOMPARE(sortedPromptTexts(), QStringList({kUnsupported, kAlreadyListed}));
        QCOMPARE(debug.count(kWriteTrace), 2); // after the first and the third
        // The last entry added becomes current, away from the row set before the drop.
        QCOMPARE(list(window)->currentRow(), 2);
        QCOMPARE(readRecords(), "APP[0]=viewer#" + at("tools/viewer.exe").toUtf8() + "\nAPP[1]=Paint#"
                                    + at("tools/Paint.EXE").toUtf8() + "\nAPP[2]=report.viewer#"
                                    + at("tools/report.viewer.exe").toUtf8() + '\n');
    }

    // Drops that carry no local file first add nothing and say nothing.
    void dropsWithoutALocalFileFirst_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("web link, then a program") << "link";
        QTest::newRow("text") << "text";
        QTest::newRow("tile from the list") << "tile";
    }
    void dropsWithoutALocalFileFirst()
    {
        QFETCH(QString, what);
        // Two entries, with row 0 current, so both the tile drag and the current-row check have a
        // starting point.
        writeRecords("APP[0]=Reports#/opt/Reports.exe\nAPP[1]=Paint#/opt/Paint.exe\n");
        MainDialog window;
        ZListWidget* l = list(window);
        l->setCurrentRow(0);
        std::unique_ptr<QMimeData> data;
        if (what == "tile") {
            // Mime data of the selected tile as the list's model builds it; the caller owns it,
            // hence the unique_ptr.
            data.reset(l->model()->mimeData(l->selectionModel()->selectedIndexes()));
        } else {
            data = std::make_unique<QMimeData>();
            if (what == "text")
                data->setText(at("tools/viewer.exe"));
            else
                data->setUrls({QUrl("https://example.com/app.exe"), QUrl::fromLocalFile(at("tools/viewer.exe"))});
        }
        // Every kind must be accepted on entering, so what is checked below is the drop's
        // handling, not a refusal at the door.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        // Collects only from the drop on.
        DebugLines debug;
        dragAndDrop(&window, *data);
        QCOMPARE(l->count(), 2);
        QVERIFY(openPrompts().isEmpty());
        QCOMPARE(debug.count(kWriteTrace), 0);
        // A drop that had URLs leaves the last tile current, one without them leaves it be.
        QCOMPARE(l->currentRow(), what == "link" ? 1 : 0);
    }

    void traceOfAShortcutDrop()
    {
        MainDialog window;
        DebugLines debug;
        dropFiles(&window, {at("links/Viewer.lnk")});
        QStringList starts;
        // The per-file name and path lines and the write traces are left out; of the rest only the
        // first word is kept.
        for (const QString& line : debug.lines)
            if (!line.startsWith("FileName[") && !line.startsWith("FilePath[") && !line.contains(">>>>>>>>"))
                starts << line.section(' ', 0, 0);
        QCOMPARE(starts, QStringList({"[Path]:", "1====>", "2====>", "LNK.====>Target",
                                      "+++++++++++++++++++++excutable:", "++++++++SUPORT"}));
        // The third debug line overall carries the shortcut's resolved target path.
        QVERIFY(debug.lines.at(2).contains(at("tools/viewer.exe")));
    }

    // Newer family: an entry joins the list only after its own transfer succeeded, to its end.
    void newerSendsEachEntryFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("command"); // the one answered by reply, the rest acknowledged
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("prompt");
        const QString tooLong = QStringLiteral("The file name is too long to drag in .");
        const QString failed = QStringLiteral("Quorvel assistant failed to send the data to the smart system .  ");
        // The limit counts UTF-8 bytes: 50 ASCII bytes pass and 51 do not, and 17 characters of
        // three bytes make 51 and fail too; a name turned away is never sent.
        QTest::newRow("50-byte name") << "long/" + QString(50, 'a') + ".exe" << 0xAC << Reply::ack() << true
                                      << true << "";
        QTest::newRow("51-byte name") << "long/" + QString(51, 'b') + ".exe" << 0xAC << Reply::ack() << false
                                      << false << tooLong;
        QTest::newRow("17 Chinese characters")
            << "long/" + QString(17, QChar(0x4E2D)) + ".exe" << 0xAC << Reply::ack() << false << false << tooLong;
        // A refused transfer has sent the name, but nothing is added and the send is reported as
        // failed.
        QTest::newRow("refused transfer") << "tools/viewer.exe" << 0xAC << Reply::refuse() << true << false
                                          << failed;
        // The ring has shown "OK" by then; three tries of 2 s.
        QTest::newRow("end of entry unanswered") << "tools/viewer.exe" << 0xAE << Reply::silent() << true
                                                 << false << failed;
        // A file named like the program's own title is added without being sent, so the refusal
        // set up for it never takes effect.
        QTest::newRow("the program's own title") << "tools/Quorvel assistant.exe" << 0xAC << Reply::refuse()
                                                 << false << true << "";
    }
    void newerSendsEachEntryFirst()
    {
        QFETCH(QString, path);
        QFETCH(int, command);
        QFETCH(Reply, reply);
        QFETCH(bool, sent);
        QFETCH(bool, added);
        QFETCH(QString, prompt);
        NewerLink link;
        // The port and the protocol thread must be up before the display can answer.
        QVERIFY(link.isUp());
        link.display.answer(static_cast<unsigned char>(command), reply);
        link.display.answer({0xAB, 0xAC, 0xAD, 0xAE, 0xAF}, Reply::ack());
        g_isNewerSeries = true;
        g_lastUploadSucceeded = true; // an earlier upload's success counts for nothing here
        MainDialog window;
        window.slot_showMainDialog();
        DebugLines debug;
        dropFiles(&window, {at(path)});

        const QString name = QFileInfo(path).completeBaseName();
        // Whether any request of that command reached the display.
        QCOMPARE(!link.display.frames(DisplayPeer::newer(0xAC)).isEmpty(), sent);
        if (sent)
            QCOMPARE(link.display.frames(DisplayPeer::newer(0xAC)).first().params().mid(2), name.toUtf8());
        QCOMPARE(tiles(list(window)), added ? QStringList{name + ' ' + at(path)} : QStringList());
        QCOMPARE(readRecords(), added ? "APP[0]=" + (name + '#' + at(path)).toUtf8() + '\n' : QByteArray());
        QCOMPARE(debug.count(kWriteTrace), 1); // written whether or not the entry joined
        QCOMPARE(sortedPromptTexts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        // A drop's transfer leaves the flag false in every row, even the successful ones.
        QVERIFY(!g_lastUploadSucceeded);
    }

    // Escape on a drop's "OK": once the display has acknowledged the end, the entry stays,
    // also in the file Exit writes. Before the end it goes, while its transfer still runs
    // to the display, whose end then reaches no dialog.
    void escapeWhileOkShows_data()
    {
        QTest::addColumn<bool>("afterTheEnd");
        QTest::newRow("after the end was acknowledged") << true;
        QTest::newRow("before the end") << false;
    }
    void escapeWhileOkShows()
    {
        QFETCH(bool, afterTheEnd);
        NewerLink link;
        QVERIFY(link.isUp());
        // The display's answer to the end comes 1.5 s late, so Escape falls on "OK" before the end
        // is acknowledged.
        if (!afterTheEnd)
            link.display.answer(0xAF, Reply::late(1500)); // the end comes well after "OK"
        link.display.answer({0xAB, 0xAC, 0xAD, 0xAE, 0xAF}, Reply::ack());
        g_isNewerSeries = true;
        MainDialog window;
        window.slot_showMainDialog();

        // One event after the report, so that the dialog has taken it first.
        QString shownAtEscape;
        // Queued, so the dialog handles the signal that triggered it before the key arrives. It
        // acts once, only on a modal upload dialog whose figures are complete, and records the
        // text shown then.
        auto escapeAtOk = [&] {
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    auto* dialog = qobject_cast<UploadWidget*>(QApplication::activeModalWidget());
                    if (dialog == nullptr || !shownAtEscape.isEmpty() || !dialog->paintFigures().complete)
                        return;
                    shownAtEscape = dialog->paintFigures().text;
                    QTest::keyClick(dialog, Qt::Key_Escape);
                },
                Qt::QueuedConnection);
        };
        int endStatus = -1;
        // Status of the transfer's end; -1 until the signal comes.
        connect(PUB_SS, &PUBComClass::SignalTransferEnded, &window, [&](int, int status) {
            endStatus = status;
            if (afterTheEnd)
                escapeAtOk();
        });
        // Before the end, every package signal schedules the check, and the first one that finds
        // the figures complete presses Escape.
        if (!afterTheEnd)
            connect(PUB_SS, &PUBComClass::SignalTransferCurrentPkgNum, &window, escapeAtOk);

        dropFiles(&window, {at("tools/viewer.exe")});
        QCOMPARE(shownAtEscape, QStringLiteral("OK"));
        const QString tile = "viewer " + at("tools/viewer.exe");
        QCOMPARE(tiles(list(window)), afterTheEnd ? QStringList{tile} : QStringList());
        // The transfer runs on to its end even when the entry was dropped, and it ends with status
        // 0.
        QTRY_COMPARE(endStatus, 0);
        // Exactly one transfer of the entry, named viewer.
        QCOMPARE(link.display.frames(DisplayPeer::newer(0xAC)).size(), 1);
        QCOMPARE(link.display.frames(DisplayPeer::newer(0xAC)).first().params().mid(2), QByteArray("viewer"));
        // Lets a late end be handled, so any prompt it raised would be seen.
        QCoreApplication::processEvents();
        QCOMPARE(sortedPromptTexts(), QStringList());
        QVERIFY(!g_lastUploadSucceeded);

        // Exit ends the event loop; run one so that the end is this test's alone.
        QTimer::singleShot(0, &window, &MainDialog::slot_quitAction);
        QTimer::singleShot(10000, &window, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        // The file Exit wrote holds the entry only when Escape came after the end.
        QCOMPARE(readRecords(),
                 afterTheEnd ? "APP[0]=viewer#" + at("tools/viewer.exe").toUtf8() + '\n' : QByteArray());
    }

    // Escape closes the whole list's dialog while its transfer goes on; a drop's dialog then
    // follows only the dropped entry's own transfer, which runs after it.
    void aDropAfterEscapeFollowsItsOwnTransfer_data()
    {
        QTest::addColumn<int>("failingCommand");
        QTest::addColumn<QByteArray>("failingName");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the drop's own transfer refused") << 0xAC << QByteArray("viewer") << false;
        QTest::newRow("the whole list's transfer fails") << 0xAE << QByteArray("Paint") << true;
    }
    void aDropAfterEscapeFollowsItsOwnTransfer()
    {
        QFETCH(int, failingCommand);
        QFETCH(QByteArray, failingName);
        QFETCH(bool, kept);
        writeRecords("APP[0]=Paint#/opt/Paint.exe\n");
        NewerLink link;
        QVERIFY(link.isUp());
        // Matches newer-family requests of the given command whose name, from the third parameter
        // byte on, is the failing one; only that transfer is refused.
        const auto failing = [=](const peer::Frame& frame) {
            return frame.family == peer::Family::Newer && frame.command() == failingCommand
                   && frame.type() == peer::kRequest && frame.params().mid(2) == failingName;
        };
        link.display.answer(failing, {Reply::refuse()});
        // The whole list is slow to start and to end: the drop's dialog is up meanwhile.
        link.display.answer(0xAB, QList<Reply>{Reply::late(800), Reply::ack()});
        link.display.answer(0xAF, QList<Reply>{Reply::late(1500), Reply::ack()});
        link.display.answer({0xAC, 0xAD, 0xAE}, Reply::ack());
        g_isNewerSeries = true;
        MainDialog window;
        window.slot_showMainDialog();
        window.on_syncButton_clicked();
        // The whole list's progress dialog, held by a QPointer that turns null once the dialog is
        // deleted.
        QPointer<UploadWidget> wholeList = progressDialogs().value(0);
        QVERIFY(wholeList != nullptr);
        QTest::keyClick(wholeList.data(), Qt::Key_Escape);
        QTRY_VERIFY(wholeList.isNull());

        dropFiles(&window, {at("tools/viewer.exe")});
        // Two starts: the whole list's, still running after Escape, and the drop's own.
        QCOMPARE(link.display.frames(DisplayPeer::newer(0xAB)).size(), 2); // both transfers ran
        const QString tile = "viewer " + at("tools/viewer.exe");
        // Paint stays in either case; viewer stays only when its own transfer went through.
        const QStringList expected = kept ? QStringList{"Paint /opt/Paint.exe", tile} : QStringList{"Paint /opt/Paint.exe"};
        QCOMPARE(tiles(list(window)), expected);
        QCOMPARE(readRecords().contains("viewer"), kept);
        // The whole list's failure has no dialog left to tell.
        QCOMPARE(sortedPromptTexts(),
                 kept ? QStringList()
                      : QStringList{QStringLiteral("Quorvel assistant failed to send the data to the smart system .  ")});
        QCOMPARE(g_lastUploadSucceeded, false);
    }

    // Exit from the tray while a dropped entry's transfer runs: the list Exit wrote stays
    // in the file, and the drop's other items are not sent.
    void exitDuringATransferKeepsTheList()
    {
        writeRecords("APP[0]=Paint#/opt/Paint.exe\n");
        NewerLink link;
        QVERIFY(link.isUp());
        link.display.answer({0xAB, 0xAC, 0xAD, 0xAE, 0xAF}, Reply::ack());
        g_isNewerSeries = true;
        MainDialog window;
        window.slot_showMainDialog();
        // The drop runs inside the event loop started below, and the quit is timed 100 ms into it,
        // so Exit comes while the first entry's transfer runs.
        QTimer::singleShot(0, &window, [&window] {
            QTimer::singleShot(100, &window, &MainDialog::slot_quitAction);
            dropFiles(&window, {at("tools/viewer.exe"), at("other/viewer.exe")});
        });
        // Ends the loop with 7 after 10 s if Exit never does, so the compare fails instead of
        // hanging.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);

        // The file holds the list as it was before the drop.
        QCOMPARE(readRecords(), QByteArray("APP[0]=Paint#/opt/Paint.exe\n"));
        // Only the first item's transfer started; the second item never went out.
        QCOMPARE(link.display.frames(DisplayPeer::newer(0xAC)).size(), 1);
    }

    void newerWithThePortFailedAddsNothing()
    {
        g_isNewerSeries = true;
        MainDialog window;
        // Marks the port as failed without opening one, so the drop can only prompt.
        window.comOpenFailed = true;
        dropFiles(&window, {at("tools/viewer.exe")});
        QCOMPARE(sortedPromptTexts(), QStringList{QStringLiteral(" Serial port (COM1) open failed . ")});
        QCOMPARE(list(window)->count(), 0);
    }
};

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
