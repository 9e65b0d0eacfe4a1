// Removing entries on the bin and clearing the list, on both families; the newer family
// against the display peer with the protocol thread running.

#include "app/main_window.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "tests/app/newer_link.h"
#include "tests/app/window_events.h"
#include "tests/support/widget_test_env.h"
#include "ui/trash_widget.h"
#include "ui/zlist_widget.h"

#include <QAction>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Three records in the "APP[i]=name#path" form. Two share the name Tool, so a test can tell which
// of two alike-named entries went by its path. init writes them before every test.
const char kThreeEntries[] = "APP[0]=Tool#/opt/a/Tool.exe\n"
                             "APP[1]=Tool#/opt/b/Tool.exe\n"
                             "APP[2]=Paint#/opt/Paint.exe\n";

// Exact style sheets of the open and closed bin. They are compared as whole strings, so the
// trailing space matters.
const char kOpenImage[] = "border-image: url(:/Resource/icons/trash_open.png);background-color:transparent ";
const char kClosedImage[] = "border-image: url(:/Resource/icons/trash_close.png);background-color:transparent ";

// Prompt texts are compared whole, leading and trailing spaces included. kFailedText is shown when
// a removal is not acknowledged; kPortText is shown when a newer-family action finds the link
// down.
const QString kFailedText = QStringLiteral("Delete app and sync with smart system failed . ");
const QString kPortText = QStringLiteral(" Serial port (COM1) open failed . ");

// What the list shows: "name path" per tile.
QStringList tiles(ZListWidget* list)
{
    // Joins each row's text and tooltip with a space. A tile then reads like "Tool
    // /opt/b/Tool.exe", which tells apart entries that share a name.
    QStringList shown;
    for (int row = 0; row < list->count(); ++row)
        shown << list->item(row)->text() + ' ' + list->item(row)->toolTip();
    return shown;
}

// The drag of the current tile, as the list starts it.
std::unique_ptr<QMimeData> tileDrag(ZListWidget* list)
{
    // Builds the mime data from the selected indexes, as a drag out of the list would carry it.
    // QAbstractItemModel::mimeData hands the new object to the caller, so the unique_ptr owns it.
    return std::unique_ptr<QMimeData>(
        list->model()->mimeData(list->selectionModel()->selectedIndexes()));
}

void dropCurrentTileOnBin(ZListWidget* list)
{
    // The data is held in a local so it outlives dragAndDrop, which reads it through a reference.
    const auto data = tileDrag(list);
    dragAndDrop(g_trashWidget, *data);
}

QStringList deletedNames(const DisplayPeer& display)
{
    // Collects the name carried by each newer-family frame with code 0x91 that the display peer
    // received, in arrival order. The first two parameter bytes are skipped and the rest is read
    // as UTF-8. An empty list means no such frame went out.
    QStringList names;
    for (const peer::Frame& frame : display.frames(DisplayPeer::newer(0x91)))
        names << QString::fromUtf8(frame.params().mid(2));
    return names;
}

} // namespace

// Each slot builds its own MainDialog after init has reset the globals and rewritten the records.
// Newer-family tests also create a NewerLink first, so the display peer is up before the window
// exists.
class TestRemoval : public QObject
{
    Q_OBJECT

    ZListWidget* list(MainDialog& window) { return child<ZListWidget>(&window, "listWidget"); }

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void init()
    {
        // Every test starts on the English interface, the compatible family, the link marked down,
        // zero request counters and the three records. A test switches any of these before it
        // builds its window.
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        g_isNewerSeries = false;
        g_isComConnected = false;
        g_deleteRequest = 0;
        g_deleteAcked = 0;
        g_clearRequest = 0;
        writeRecords(kThreeEntries);
    }

    // Prompts left open by one test would otherwise show up in the next test's prompt checks.
    void cleanup() { closeOpenPrompts(); }

    void binOpensWhileATileIsDraggedOverIt()
    {
        MainDialog window;
        auto* bin = g_trashWidget;
        // The bin is found through the global the window sets, so its class name and translucent
        // background are checked first.
        QCOMPARE(QByteArray(bin->metaObject()->className()), QByteArray("TrashWIdget"));
        QVERIFY(bin->testAttribute(Qt::WA_TranslucentBackground));
        QMimeData text;
        text.setText("anything");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        const QString before = bin->styleSheet();

        // With no current row the enter event is still accepted, but the bin keeps its look.
        list(window)->setCurrentRow(-1);
        QApplication::sendEvent(bin, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(bin->styleSheet(), before); // nothing to throw away

        // With a current row the bin opens on enter. With no drop following, it closes again by
        // itself within five seconds.
        list(window)->setCurrentRow(1);
        QApplication::sendEvent(bin, &enter);
        QCOMPARE(bin->styleSheet(), QString(kOpenImage));
        QTRY_COMPARE_WITH_TIMEOUT(bin->styleSheet(), QString(kClosedImage), 5000);
        QCOMPARE(list(window)->count(), 3); // entering takes nothing
    }

    // Compatible family: the dropped tile goes at once, the file follows, nothing is asked.
    void compatibleRemovesTheDroppedTile_data()
    {
        // Both rows end the same way: the bin removes the list's current tile whatever the drop
        // carries.
        QTest::addColumn<bool>("dragTile");
        QTest::newRow("tile dragged from the list") << true;
        QTest::newRow("files from outside while the tile is selected") << false;
    }
    void compatibleRemovesTheDroppedTile()
    {
        QFETCH(bool, dragTile);
        MainDialog window;
        ZListWidget* l = list(window);
        // Row 1 is the /opt/b entry. Checking the paths shows the current row went, not the first
        // Tool.
        l->setCurrentRow(1); // the second of two entries named Tool
        if (dragTile)
            dropCurrentTileOnBin(l);
        else
            dropFiles(g_trashWidget, {QDir::current().absoluteFilePath("report.txt")});
        QCOMPARE(tiles(l), QStringList({"Tool /opt/a/Tool.exe", "Paint /opt/Paint.exe"}));
        QCOMPARE(readRecords(), QByteArray("APP[0]=Tool#/opt/a/Tool.exe\nAPP[1]=Paint#/opt/Paint.exe\n"));
        QCOMPARE(g_trashWidget->styleSheet(), QString(kClosedImage));
        // The compatible family removes locally. No request is counted and no prompt opens.
        QCOMPARE(g_deleteRequest.load(), 0);
        QVERIFY(openPrompts().isEmpty());
    }

    // A tile dragged with the move key would be taken out of the list by the list itself
    // if a drop ended as a move, past the entries and the display.
    void dropsNeverEndAsMoves()
    {
        MainDialog window;
        ZListWidget* l = list(window);
        l->setCurrentRow(0);
        const auto data = tileDrag(l);
        // Both the window and the bin are offered a move. The action each returns must not be a
        // move, or the list would also delete the dragged tile itself.
        QVERIFY(dragAndDrop(&window, *data, Qt::MoveAction) != Qt::MoveAction);
        QVERIFY(dragAndDrop(g_trashWidget, *data, Qt::MoveAction) != Qt::MoveAction);
        // Only the bin drop removed an entry, so three records leave two.
        QCOMPARE(l->count(), 2);
    }

    void binIgnoresADropWithoutASelectedTile()
    {
        MainDialog window;
        ZListWidget* l = list(window);
        // Two cases leave the list whole: no current row at all, and a current row whose item has
        // been deselected. A drop needs a selected tile.
        l->setCurrentRow(-1);
        dropFiles(g_trashWidget, {QDir::current().absoluteFilePath("report.txt")});
        l->setCurrentRow(2);
        l->item(2)->setSelected(false);
        dropFiles(g_trashWidget, {QDir::current().absoluteFilePath("report.txt")});
        QCOMPARE(l->count(), 3);
        QCOMPARE(readRecords(), QByteArray(kThreeEntries));
    }

    void newerWithTheLinkDownAsksNothing()
    {
        // Newer family with g_isComConnected false: the drop shows only the port prompt and sends
        // and removes nothing.
        g_isNewerSeries = true;
        MainDialog window;
        list(window)->setCurrentRow(2);
        dropCurrentTileOnBin(list(window));
        QCOMPARE(sortedPromptTexts(), QStringList{kPortText});
        QCOMPARE(g_deleteRequest.load(), 0);
        QCOMPARE(list(window)->count(), 3);
        QCOMPARE(readRecords(), QByteArray(kThreeEntries));
    }

    // Newer family: the entry goes only when the display acknowledged within the wait.
    void newerRemovesWhatTheDisplayAcknowledged_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("removed");
        // ack(50) answers within the drop's wait. A refusal and no answer both keep the entry and
        // show the failure prompt.
        QTest::newRow("acknowledged") << Reply::ack(50) << true;
        QTest::newRow("refused") << Reply::refuse() << false;
        QTest::newRow("silent") << Reply::silent() << false;
    }
    void newerRemovesWhatTheDisplayAcknowledged()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, removed);
        NewerLink link;
        // The peer must be up before answers can be set and the window connects.
        QVERIFY(link.isUp());
        link.display.answer(0x91, reply);
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        ZListWidget* l = list(window);
        l->setCurrentRow(2);
        dropCurrentTileOnBin(l);

        // The frame naming Paint goes out in every row, so only the answer decides the outcome.
        QCOMPARE(deletedNames(link.display), QStringList{"Paint"});
        if (removed) {
            QCOMPARE(tiles(l), QStringList({"Tool /opt/a/Tool.exe", "Tool /opt/b/Tool.exe"}));
            QCOMPARE(readRecords(), QByteArray("APP[0]=Tool#/opt/a/Tool.exe\nAPP[1]=Tool#/opt/b/Tool.exe\n"));
            QCOMPARE(g_deleteAcked.load(), 0);
            QCOMPARE(g_trashWidget->styleSheet(), QString(kClosedImage));
            QVERIFY(openPrompts().isEmpty());
        } else {
            QCOMPARE(l->count(), 3);
            QCOMPARE(readRecords(), QByteArray(kThreeEntries));
            QCOMPARE(sortedPromptTexts(), QStringList{kFailedText});
            // The failure prompt carries the English window title.
            QCOMPARE(openPromptWithText(kFailedText)->windowTitle(), QStringLiteral("Quorvel assistant"));
        }
    }

    // A removal the wait gave up on: a delete still waiting behind a long transfer never goes
    // out; one already sent whose acknowledgement comes late removes the entry then. Either
    // way the list and the display agree, and the next removal is decided by its own answer.
    void aRemovalGivenUpOn_data()
    {
        QTest::addColumn<bool>("duringTransfer");
        QTest::addColumn<QStringList>("deletedFirst");
        QTest::addColumn<QByteArray>("recordsAfterFirst");
        QTest::newRow("waiting behind a transfer") << true << QStringList() << QByteArray(kThreeEntries);
        QTest::newRow("acknowledged late")
            << false << QStringList{"Paint"}
            << QByteArray("APP[0]=Tool#/opt/a/Tool.exe\nAPP[1]=Tool#/opt/b/Tool.exe\n");
    }
    void aRemovalGivenUpOn()
    {
        QFETCH(bool, duringTransfer);
        QFETCH(QStringList, deletedFirst);
        QFETCH(QByteArray, recordsAfterFirst);
        NewerLink link;
        QVERIFY(link.isUp());
        // Every transfer frame is acknowledged except 0xAF. That one is answered 1500 ms late,
        // which keeps the transfer running while the drop waits.
        link.display.answer({0xAB, 0xAC, 0xAD, 0xAE}, Reply::ack());
        link.display.answer(0xAF, Reply::late(1500));
        // In the transfer row the delete frame has one silent reply. In the other row the first
        // reply arrives after 900 ms, past the drop's wait, and the second is silent. Either way
        // the second drop meets silence.
        link.display.answer(0x91, duringTransfer ? QList<Reply>{Reply::silent()}
                                                 : QList<Reply>{Reply::late(900), Reply::silent()});
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        ZListWidget* l = list(window);
        if (duringTransfer) {
            // A one-entry transfer is started, and the test waits until its 0xAF frame has reached
            // the peer. The drop then queues behind a transfer already under way.
            OPS_SndAppToAndroid(1, {CharList{'A'}}, {CharList{'i'}});
            QVERIFY(link.display.waitForFrame(DisplayPeer::newer(0xAF), 5000));
        }
        l->setCurrentRow(2);
        dropCurrentTileOnBin(l);
        // In both rows the drop's wait ends without an answer: failure prompt, three tiles.
        QCOMPARE(sortedPromptTexts(), QStringList{kFailedText});
        QCOMPARE(l->count(), 3);
        // Closing the prompts now means the later prompt check sees only the second drop's.
        closeOpenPrompts();

        // The transfer's end, or the late answer, and a little more.
        QTest::qWait(2000);
        QCOMPARE(deletedNames(link.display), deletedFirst);
        QCOMPARE(readRecords(), recordsAfterFirst);
        // The list follows what the display was told. No frame means three tiles; a late
        // acknowledgement means the Paint tile is gone.
        QCOMPARE(l->count(), deletedFirst.isEmpty() ? 3 : 2);
        QCOMPARE(g_deleteAcked.load(), 0);

        l->setCurrentRow(0);
        dropCurrentTileOnBin(l);
        // The second drop sends its own frame for "Tool". Its silent answer leaves the records as
        // the first removal left them.
        QCOMPARE(deletedNames(link.display), deletedFirst + QStringList{"Tool"});
        QCOMPARE(sortedPromptTexts(), QStringList{kFailedText});
        QCOMPARE(readRecords(), recordsAfterFirst);
    }

    // Two entries named alike: the one dropped goes, even when a click moves the current
    // row during the wait.
    void theDroppedTileGoesWhateverHappensDuringTheWait()
    {
        NewerLink link;
        QVERIFY(link.isUp());
        // The acknowledgement takes 100 ms, and the timer moves the current row at the same
        // moment. The removal must still use row 1's /opt/b entry, captured at the drop.
        link.display.answer(0x91, Reply::ack(100));
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        ZListWidget* l = list(window);
        l->setCurrentRow(1);
        QTimer::singleShot(100, l, [l] { l->setCurrentRow(0); });
        dropCurrentTileOnBin(l);
        QCOMPARE(tiles(l), QStringList({"Tool /opt/a/Tool.exe", "Paint /opt/Paint.exe"}));
        QCOMPARE(readRecords(), QByteArray("APP[0]=Tool#/opt/a/Tool.exe\nAPP[1]=Paint#/opt/Paint.exe\n"));
    }

    // A second drop while the first waits is its own request, sent once the first is decided.
    // The same tile dropped again is gone by then: asking again would make the display
    // delete the other entry of that name.
    void aDropDuringTheWaitFollowsTheFirst_data()
    {
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("secondRow");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QByteArray>("records");
        // First row: Paint, then the /opt/a Tool dropped during the wait. Both are removed in that
        // order, leaving /opt/b.
        QTest::newRow("another tile") << 2 << 0 << QStringList({"Paint", "Tool"})
                                      << QStringList({"Tool /opt/b/Tool.exe"})
                                      << QByteArray("APP[0]=Tool#/opt/b/Tool.exe\n");
        // Row 0 dropped twice. Only one "Tool" frame may go out, or the display would remove the
        // /opt/b entry as well.
        QTest::newRow("the same tile again")
            << 0 << 0 << QStringList({"Tool"}) << QStringList({"Tool /opt/b/Tool.exe", "Paint /opt/Paint.exe"})
            << QByteArray("APP[0]=Tool#/opt/b/Tool.exe\nAPP[1]=Paint#/opt/Paint.exe\n");
    }
    void aDropDuringTheWaitFollowsTheFirst()
    {
        QFETCH(int, firstRow);
        QFETCH(int, secondRow);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, left);
        QFETCH(QByteArray, records);
        NewerLink link;
        QVERIFY(link.isUp());
        link.display.answer(0x91, Reply::ack());
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        ZListWidget* l = list(window);
        l->setCurrentRow(firstRow);
        // The timer fires while the first drop is still inside its wait, so the second drop runs
        // nested in it. Both outcomes are checked once the outer drop returns.
        QTimer::singleShot(100, l, [l, secondRow] {
            l->setCurrentRow(secondRow);
            dropCurrentTileOnBin(l);
        });
        dropCurrentTileOnBin(l);
        QCOMPARE(deletedNames(link.display), deleted);
        QCOMPARE(tiles(l), left);
        QCOMPARE(readRecords(), records);
        QVERIFY(openPrompts().isEmpty());
    }

    // The protocol thread refuses a name over 50 bytes and says why.
    void tooLongNameShowsBothPrompts()
    {
        NewerLink link;
        QVERIFY(link.isUp());
        link.display.answer(0x91, Reply::ack());
        // Fifty-one ASCII characters make 51 UTF-8 bytes, one over the limit.
        const QString name(51, QLatin1Char('n'));
        writeRecords("APP[0]=" + name.toUtf8() + "#/opt/n.exe\n");
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        list(window)->setCurrentRow(0);
        dropCurrentTileOnBin(list(window));
        // Both the too-long prompt and the general failure prompt open. No frame is sent and the
        // single tile stays.
        QCOMPARE(sortedPromptTexts(),
                 QStringList({kFailedText, "The file name is too long to drag in ."}));
        QVERIFY(deletedNames(link.display).isEmpty());
        QCOMPARE(list(window)->count(), 1);
    }

    void promptsInChinese()
    {
        // The records are written again after the language switch, and the link stays down. The
        // drop therefore yields the Chinese port prompt, and the two slots called after it add the
        // other two prompts.
        useLanguage(true);
        writeRecords(kThreeEntries);
        g_isNewerSeries = true;
        MainDialog window;
        list(window)->setCurrentRow(0);
        dropCurrentTileOnBin(list(window));
        window.slot_deleteAppFromVectorFailed();
        window.slot_fileNameTooLong();
        QStringList expected{" 串口 (COM1) 打开失败 . ", "应用删除失败。 ", "文件名过长，无法拖动。"};
        // sortedPromptTexts returns sorted texts, so the expected list is sorted the same way.
        expected.sort();
        QCOMPARE(sortedPromptTexts(), expected);
        // The standard form: 40 pixels narrower than the text asks for.
        HintDialog plain;
        plain.setInfo(QStringLiteral("应用删除失败。 "), -2);
        HintDialog* failed = openPromptWithText(QStringLiteral("应用删除失败。 "));
        QCOMPARE(failed->width(), plain.width() - 40);
        // The Chinese interface gives the prompt the Chinese window title.
        QCOMPARE(failed->windowTitle(), QStringLiteral("Quorvel助手"));
    }

    // "Manual clear" only asks; the display's report empties the list.
    void manualClearWaitsForTheDisplay()
    {
        NewerLink link;
        QVERIFY(link.isUp());
        g_isNewerSeries = true;
        g_isComConnected = true;
        MainDialog window;
        QAction* clear = nullptr;
        // The action is found by its English text. Should the same text occur twice, the last
        // match is used.
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == QLatin1String("Manual clear"))
                clear = action;
        QVERIFY(clear != nullptr);
        clear->trigger();
        // Triggering the action leaves the main window shown.
        QVERIFY(window.isVisible());
        QVERIFY(link.display.waitForFrame(DisplayPeer::newer(0x90), 3000));
        // 200 ms after the frame went out, the list and records are still whole. The request alone
        // removes nothing.
        QTest::qWait(200);
        QCOMPARE(list(window)->count(), 3);
        QCOMPARE(readRecords(), QByteArray(kThreeEntries));

        // The peer answers the 0x90 request with a single zero parameter byte, and that report
        // empties the list and the records file.
        link.display.send(peer::newerFrame(0x90, peer::kAnswer, QByteArray(1, '\0')));
        QTRY_COMPARE_WITH_TIMEOUT(list(window)->count(), 0, 5000);
        QCOMPARE(readRecords(), QByteArray());
        window.slot_quitAction(); // the vector went with the tiles: nothing comes back
        QCOMPARE(readRecords(), QByteArray());
    }

    void clearReportOnAnEmptyListWritesNothing()
    {
        // A comment-only records file stands for an empty list. The report must not rewrite it.
        writeRecords("# kept\n");
        g_isNewerSeries = true;
        MainDialog window;
        // The report is posted with no tiles loaded; the file keeps its comment line.
        PUB_SS->PostClearAllApp();
        QCOMPARE(readRecords(), QByteArray("# kept\n"));
    }

    void manualClearWithTheLinkDown()
    {
        g_isNewerSeries = true;
        MainDialog window;
        // With the link down the clear slot only prompts. The window stays shown, no request is
        // counted and the tiles remain.
        window.slot_clearAction();
        QVERIFY(window.isVisible());
        QCOMPARE(g_clearRequest.load(), 0);
        QCOMPARE(sortedPromptTexts(), QStringList{kPortText});
        QCOMPARE(list(window)->count(), 3);
    }
};

// Creates the application, runs every private slot of TestRemoval and returns its result.
QTEST_MAIN(TestRemoval)
#include "tst_removal.moc"
