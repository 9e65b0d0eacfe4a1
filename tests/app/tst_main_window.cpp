/*
 * Widget tests for the main dialog: its child widget tree and window flags, how the font scale
 * ratio sets its fixed size and tile metrics, and how the language flag picks texts and images.
 * They also cover how the records file of APP[n]=name#path lines is read at construction and
 * written back by the hide button, the close button, Exit and the destructor. Further cases cover
 * save failures, which reach standard error every time but are shown as a prompt only once, and
 * tray activation reasons. The rest check that only Exit ends the event loop, that the window
 * drags by its title bar, and the message box after a failed start. init resets the language, the
 * ratio and the records file before every case, so each case builds a fresh MainDialog over a
 * known file.
 */
#include "ui/app_globals.h"
#include "app/main_window.h"
#include "tests/support/open_windows.h"
#include "tests/support/start_record.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/widget_test_env.h"
#include "ui/hint_dialog.h"
#include "ui/prompt.h"
#include "ui/trash_widget.h"
#include "ui/zlist_widget.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace {

// Renders the icon at 32 by 32 and converts it to ARGB32, so two icons compare pixel by pixel
// whatever format each was loaded in.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    // Runs before every case: English, ratio 1.0 and no records file, so a window starts without a
    // list unless the case writes a file first.
    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        QFile::remove(recordsPath());
    }

    void formTree()
    {
        // A window on the stack; every check below finds its children by object name.
        MainDialog window;
        // Pairs each object name with an exact class name; metaObject()->className() gives the
        // most derived class, so a subclass in place of the listed class fails that row.
        const struct {
            const char* name;
            const char* className;
        } widgets[] = {{"titleWidget", "QWidget"},   {"label_2", "QLabel"},
                       {"label", "QLabel"},          {"syncButton", "QPushButton"},
                       {"aboutButton", "QPushButton"}, {"minButton", "QPushButton"},
                       {"maxButton", "QPushButton"}, {"trayButton", "QPushButton"},
                       {"groupWidget", "QWidget"},   {"cetnterWidget", "QWidget"},
                       {"listWidget", "ZListWidget"}, {"frame_3", "QFrame"},
                       {"widget", "QWidget"},        {"BottomWidget", "QWidget"},
                       {"Trash", "TrashWIdget"},     {"TrashLabel", "QLabel"},
                       {"checkButton", "QPushButton"}, {"closeButton", "QPushButton"}};
        for (const auto& w : widgets) {
            QWidget* found = child(&window, w.name);
            QVERIFY2(found != nullptr, w.name);
            QCOMPARE(found->metaObject()->className(), w.className);
        }
        // Building the window points the two globals at its own list and trash widgets; the
        // comparison is by pointer, not by type.
        QCOMPARE(g_appListWidget, child<ZListWidget>(&window, "listWidget"));
        QCOMPARE(g_trashWidget, child<TrashWIdget>(&window, "Trash"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel assistant"));
        // At the start the title bar's minimize and maximize buttons and the bottom close button
        // are hidden and only the upload button shows; the firmware answer in the status tests
        // swaps the last two.
        QVERIFY(child(&window, "minButton")->isHidden());
        QVERIFY(child(&window, "maxButton")->isHidden());
        QVERIFY(child(&window, "closeButton")->isHidden());
        QVERIFY(!child(&window, "checkButton")->isHidden());
        // Drops land on the window, on the trash and on the area named widget, while the list only
        // starts drags.
        QVERIFY(child(&window, "Trash")->acceptDrops());
        QVERIFY(child(&window, "widget")->acceptDrops());
        QVERIFY(!child(&window, "listWidget")->acceptDrops());
        QVERIFY(window.acceptDrops());
        auto* list = child<ZListWidget>(&window, "listWidget");
        // The vertical scroll bar carries its own style sheet, and its text must open with the
        // vertical rule.
        QVERIFY(list->verticalScrollBar()->styleSheet().startsWith("QScrollBar:vertical {"));
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->dragDropMode(), QAbstractItemView::DragOnly);
        QVERIFY(list->dragEnabled());
    }

    // Every ratio below 3.0 keeps the 735 by 840 window and 120-pixel tiles and changes only the
    // tile font (11, 9, then 4 points); 3.0 switches to an 875 by 1000 window, 150-pixel tiles and
    // 12px item padding.
    void layoutFollowsTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<int>("tileSide");
        QTest::addColumn<int>("tilePoints");
        QTest::addColumn<QString>("itemPadding");
        QTest::newRow("1") << 1.0 << QSize(735, 840) << 120 << 11 << "padding-top:15px";
        QTest::newRow("1.25") << 1.25 << QSize(735, 840) << 120 << 9 << "padding-top:15px";
        QTest::newRow("2.99") << 2.99 << QSize(735, 840) << 120 << 4 << "padding-top:15px";
        QTest::newRow("3.0") << 3.0 << QSize(875, 1000) << 150 << 4 << "padding-top:12px";
    }
    void layoutFollowsTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, windowSize);
        QFETCH(int, tileSide);
        QFETCH(int, tilePoints);
        QFETCH(QString, itemPadding);
        // The ratio is set before the window exists, and the checks expect its effect from
        // construction on.
        g_fontScaleRatio = ratio;
        // One entry, so the list has an item whose size hint and font can be checked.
        writeRecords("APP[0]=A#C:/a.exe\n");
        MainDialog window;
        // Minimum and maximum are equal, so the window has a fixed size.
        QCOMPARE(window.minimumSize(), windowSize);
        QCOMPARE(window.maximumSize(), windowSize);
        // The show sequence asks for 735 by 840; the fixed size wins.
        window.slot_showMainDialog();
        QCOMPARE(window.size(), windowSize);

        auto* list = child<ZListWidget>(&window, "listWidget");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->sizeHint(), QSize(tileSide, tileSide));
        QCOMPARE(list->item(0)->font().pointSize(), tilePoints);
        const QString sheet = list->styleSheet();
        const int itemRule = sheet.indexOf("QListWidget::Item{");
        // "QListWidget::Item{" is 18 characters long, so the padding must be the first declaration
        // right after the brace: for ratio 1 the text at itemRule + 18 begins with
        // padding-top:15px.
        QVERIFY(sheet.indexOf(itemPadding, itemRule) == itemRule + 18);
        QVERIFY(sheet.startsWith("QListWidget{padding-left:30px;padding-top:5px;"));
    }

    // Only the window icon and the label_2 logo are the same in both languages; the tray icon, the
    // button images, the title and the exit entry change.
    void languageSelectsTextsAndImages_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("addSpace");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("trayImage");
        QTest::addColumn<QString>("exitText");
        QTest::newRow("English") << false << "Quorvel assistant" << "Add space.png"
                                 << "upkoad_btn.png" << "close_bottom.png"
                                 << ":/Resource/images/logo.png" << "Exit";
        QTest::newRow("Chinese") << true << "Quorvel助手" << "Add-space_ch.png"
                                 << "upkoad_btn_ch.png" << "close_bottom_ch.png"
                                 << ":/Resource/images/logo_ch.png" << "退出";
    }
    void languageSelectsTextsAndImages()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, title);
        QFETCH(QString, addSpace);
        QFETCH(QString, upload);
        QFETCH(QString, close);
        QFETCH(QString, trayImage);
        QFETCH(QString, exitText);
        // The language is set before the window is built, and every check reads what construction
        // set up.
        useLanguage(chinese);
        MainDialog window;
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(child<QLabel>(&window, "label")->text(), title);
        QVERIFY(child(&window, "widget")->styleSheet().contains(addSpace));
        QVERIFY(child(&window, "checkButton")->styleSheet().contains(upload));
        QVERIFY(child(&window, "closeButton")->styleSheet().contains(close));
        QVERIFY(child(&window, "label_2")->styleSheet().contains("images/logo.png"));
        QCOMPARE(imageOf(window.windowIcon()), imageOf(QIcon(":/Resource/images/logo.png")));

        auto* tray = window.findChild<QSystemTrayIcon*>();
        QVERIFY(tray != nullptr);
        QCOMPARE(imageOf(tray->icon()), imageOf(QIcon(trayImage)));
        QCOMPARE(tray->toolTip(), title);
        // Before any firmware answer the tray menu holds the exit entry alone.
        const QList<QAction*> entries = tray->contextMenu()->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0)->text(), exitText);
        // Each language keeps its own list, in a folder named after its title.
        QVERIFY(QFile::exists(recordsPath()));
        // The path ends in a folder named after the title, then /Records.ini, and the file exists
        // right after construction even though init removed it.
        QVERIFY(recordsPath().endsWith(title + "/Records.ini"));
    }

    // Entries keep the order of the file, not the order of their bracketed index, so APP[7] comes
    // before APP[3]; the noise line is passed over, and so is the CRLF ending; a path to a missing
    // program is still listed.
    void listComesFromTheFile()
    {
        // A real Documents folder in the current directory, so one entry points to something that
        // exists.
        QDir().mkpath("Documents");
        const QString folder = QDir::current().absoluteFilePath("Documents");
        writeRecords("APP[7]=gone#/no/such/program.exe\r\nnoise\nAPP[3]=Documents#"
                     + folder.toUtf8() + "\n");
        MainDialog window;
        auto* list = child<ZListWidget>(&window, "listWidget");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("gone"));
        QCOMPARE(list->item(0)->toolTip(), QStringLiteral("/no/such/program.exe"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Documents"));
        QCOMPARE(list->item(1)->toolTip(), folder);
        // Every item is drawn white and centred; the missing program still gets the default icon
        // from the resources.
        QCOMPARE(list->item(0)->foreground().color(), QColor(Qt::white));
        QCOMPARE(list->item(0)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(imageOf(list->item(0)->icon()), imageOf(QIcon(":/Resource/icons/default.png")));
    }

    void missingFileIsCreatedEmptyAndAnExistingOneKept()
    {
        // Removing the data folder makes sure that neither the file nor its folder exists before
        // the first window.
        QDir(QDir::current().filePath("data")).removeRecursively();
        {
            // The inner scope destroys the first window, so the check below sees what construction
            // and destruction left: an empty file.
            MainDialog window;
        }
        QCOMPARE(readRecords(), QByteArray());
        writeRecords("# kept\n");
        MainDialog window;
        // A second window over an existing file leaves its text untouched, even though the text
        // holds no entries.
        QCOMPARE(readRecords(), QByteArray("# kept\n"));
    }

    // Only the hide and close buttons and the destructor write, and only a list with entries;
    // Exit always writes, also an empty list. Escape writes nothing.
    void whenTheFileIsWritten_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("after");
        // Renumbering starts at 0 and follows the file order: APP[5]=B becomes APP[0]=B and
        // APP[2]=A becomes APP[1]=A.
        const QByteArray entries("APP[5]=B#C:/b.exe\nAPP[2]=A#C:/a.exe\n");
        const QByteArray renumbered("APP[0]=B#C:/b.exe\nAPP[1]=A#C:/a.exe\n");
        const QByteArray noEntries("not an entry\n");
        QTest::newRow("hide button, empty list") << noEntries << "trayButton" << noEntries;
        QTest::newRow("hide button") << entries << "trayButton" << renumbered;
        QTest::newRow("bottom close button") << entries << "closeButton" << renumbered;
        QTest::newRow("Escape") << entries << "escape" << entries;
        // Exit over a file without entries truncates it to empty, while the buttons and the
        // destructor leave such a text alone.
        QTest::newRow("Exit, empty list") << noEntries << "exit" << QByteArray();
        QTest::newRow("Exit") << entries << "exit" << renumbered;
        QTest::newRow("destructor, empty list") << noEntries << "destroy" << noEntries;
        QTest::newRow("destructor") << entries << "destroy" << renumbered;
    }
    void whenTheFileIsWritten()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, how);
        QFETCH(QByteArray, after);
        writeRecords(before);
        // On the heap, so the destroy row can delete it at a chosen moment.
        auto* window = new MainDialog;
        window->slot_showMainDialog();
        // Waiting for exposure lets the key press and the clicks reach a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (how == "destroy") {
            delete window;
            QCOMPARE(readRecords(), after);
            return;
        }
        if (how == "escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else if (how == "exit")
            window->slot_quitAction();
        else
            child<QPushButton>(window, qPrintable(how))->click(); // the close button may be hidden
        // Every path but destroy ends with the window hidden, not deleted.
        QVERIFY(!window->isVisible());
        QCOMPARE(readRecords(), after);
        if (how == "exit") {
            QCOMPARE(window->result(), int(QDialog::Accepted));
            // The list was emptied: the destructor has nothing left to write.
            writeRecords("left alone\n");
            // The destructor after Exit must leave the rewritten file alone.
            delete window;
            QCOMPARE(readRecords(), QByteArray("left alone\n"));
        } else {
            delete window;
        }
    }

    // The start took nothing from a file of garbage; the real list restored over it while the
    // program runs is not what the window holds, so Exit puts it aside instead of emptying it.
    void listRestoredWhileRunningIsKeptAside()
    {
        const QDir folder = QFileInfo(recordsPath()).dir();
        // Removes every file whose name starts with Records.ini.unreadable; it runs before the
        // case and, through the scope guard, again when the case ends, passed or failed.
        const auto removeAside = [&folder] {
            for (const QString& name : folder.entryList({"Records.ini.unreadable*"}))
                QFile::remove(folder.filePath(name));
        };
        removeAside();
        const auto cleanUp = qScopeGuard(removeAside);
        // A file without entries, so the window starts with an empty list.
        writeRecords("not an entry\n");
        MainDialog window;
        QCOMPARE(child<ZListWidget>(&window, "listWidget")->count(), 0);
        const QByteArray restored("APP[0]=A#C:/a.exe\n");
        // From here on the file differs from what the window holds.
        writeRecords(restored);
        // Exit leaves Records.ini empty, and the text it found there is expected in
        // Records.ini.unreadable.
        window.slot_quitAction();
        QCOMPARE(readRecords(), QByteArray());
        QFile kept(folder.filePath("Records.ini.unreadable"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), restored);
    }

    // A failed save is shown once, and again only after a save has worked in between; at
    // Exit and in the destructor nobody is left to read a prompt, standard error still
    // hears of it.
    void failedSaveIsShownOnce_data()
    {
        // The reason text "Not a directory" is the same in both languages; only the words around
        // it change.
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("English")
            << false << " The application list could not be saved: Not a directory.";
        QTest::newRow("Chinese") << true << " 应用列表保存失败：Not a directory。";
    }
    void failedSaveIsShownOnce()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, prompt);
        useLanguage(chinese);
        // Closes prompts left by earlier cases, so openPromptTexts sees only this case's prompts.
        closeOpenPrompts();
        const QString folder = QFileInfo(recordsPath()).absolutePath();
        // A file where the list's folder belongs: every save fails at its open.
        const auto block = [&folder] {
            // Removes the folder with its contents, then creates a plain file of that name in its
            // place.
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const auto unblock = [&folder] {
            // Deletes the blocking file and recreates the folder; the scope guard runs this too,
            // so later cases find the folder.
            QFile::remove(folder);
            QVERIFY(QDir().mkpath(folder));
        };
        const auto cleanUp = qScopeGuard(unblock);
        const QString shown = QFileInfo(recordsPath()).absoluteFilePath();
        // The standard error line names the absolute file path and is written on every failure,
        // whether a prompt is shown or not.
        const QString warning =
            QStringLiteral("Warning: The list could not be saved to \"%1\": Not a directory.\n")
                .arg(shown);
        // Captures standard error for the whole case, so the counts below are cumulative.
        StderrCapture errors;

        block();
        auto* window = new MainDialog;
        window->WriteRecords();
        QCOMPARE(openPromptTexts(), QStringList{prompt});
        closeOpenPrompts();
        window->WriteRecords();
        QCOMPARE(openPromptTexts(), QStringList());
        unblock();
        window->WriteRecords();
        // The working save over an empty list leaves an empty file and lets the next failure be
        // shown again.
        QCOMPARE(readRecords(), QByteArray());
        block();
        window->WriteRecords();
        QCOMPARE(openPromptTexts(), QStringList{prompt});
        closeOpenPrompts();
        QCOMPARE(errors.text(), warning.repeated(3));

        // A save that works first, so that only the exit keeps the next failure unshown.
        unblock();
        window->WriteRecords();
        block();
        // After a working save a failure would be shown, yet Exit shows none; the fourth line
        // still reaches standard error.
        window->slot_quitAction();
        QCOMPARE(openPromptTexts(), QStringList());
        QCOMPARE(errors.text(), warning.repeated(4));
        delete window;

        unblock();
        writeRecords("APP[0]=A#C:/a.exe\n");
        // A window built over one entry, then blocked before its destructor, so the destructor's
        // save fails: no prompt, a fifth line.
        window = new MainDialog;
        block();
        delete window;
        QCOMPARE(openPromptTexts(), QStringList());
        QCOMPARE(errors.text(), warning.repeated(5));
    }

    // Only a single or a double click brings the window back; the context, middle and unknown
    // reasons leave it hidden.
    void showSequenceAndTrayReasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("shows");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("context click") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false;
    }
    void showSequenceAndTrayReasons()
    {
        QFETCH(int, reason);
        QFETCH(bool, shows);
        MainDialog window;
        // Minimized, then hidden, so a showing click must also restore the normal state and the
        // 735 by 840 size.
        window.showMinimized();
        window.hide();
        auto* tray = window.findChild<QSystemTrayIcon*>();
        // Emits the tray's signal directly, as a click on the icon would.
        emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(window.isVisible(), shows);
        if (shows) {
            QCOMPARE(window.size(), QSize(735, 840));
            QVERIFY(!window.isMinimized());
        }
    }

    void onlyExitEndsTheProgram()
    {
        MainDialog window;
        window.slot_showMainDialog();
        // Runs once the loop below has started; the hide button and a prompt's OK are both tried
        // inside the loop, and neither may end it.
        QTimer::singleShot(0, &window, [&window] {
            QTest::mouseClick(child<QPushButton>(&window, "trayButton"), Qt::LeftButton);
            HintDialog* prompt = ShowPrompt(-1, "提示", "A prompt", 0, &window);
            QTimer::singleShot(50, prompt, [prompt] {
                QTest::mouseClick(child<QPushButton>(prompt, "okButton"), Qt::LeftButton);
            });
        });
        // The fallback exit with 7 proves that nothing above ended the loop.
        QTimer::singleShot(1500, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);

        window.slot_showMainDialog();
        ShowPrompt(-1, "提示", "Still open at Exit", 0, &window);
        // Exit is queued into the loop while a prompt is still open, and it must make exec return
        // 0 well before the ten-second fallback with 7.
        QTimer::singleShot(0, &window, &MainDialog::slot_quitAction);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window.isVisible());
    }

    void dragByTheTitleBar()
    {
        MainDialog window;
        window.slot_showMainDialog();
        window.move(200, 100);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* title = child(&window, "titleWidget");
        const QPoint start = window.pos();
        // Press in the title widget with the right button at x 300, y 10.
        QTest::mousePress(title, Qt::RightButton, {}, QPoint(300, 10));
        // A hand-built move event carries the held right button explicitly; the step from (300,
        // 10) to (340, 35) is 40 by 25, and the window must move by exactly that.
        QMouseEvent move(QEvent::MouseMove, QPointF(340, 35), title->mapToGlobal(QPoint(340, 35)),
                         Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(title, &move);
        QCOMPARE(window.pos(), start + QPoint(40, 25));
        QTest::mouseRelease(title, Qt::RightButton, {}, QPoint(340, 35));
    }

    // The box comes when the failure is known: at once for a missing program, when the
    // desktop's opener reports it for a document, the double click having returned meanwhile.
    void failedDoubleClickShowsTheChineseBox_data()
    {
        QTest::addColumn<bool>("document");
        QTest::newRow("missing program") << false;
        QTest::newRow("document whose opener takes its time") << true;
    }
    void failedDoubleClickShowsTheChineseBox()
    {
        QFETCH(bool, document);
        // Installs a desktop opener whose start requests are recorded, so the document row can
        // watch the open request.
        StartRecord starts;
        QVERIFY(starts.installDesktopHandler("bin"));
        starts.holdStarts(4); // the handler found failed, once released
        // An empty notes.txt gives the document row a file that exists.
        QFile notes("notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        const QString path = document ? QFileInfo(notes).absoluteFilePath() : QStringLiteral("/no/such/program.exe");
        writeRecords(QStringLiteral("APP[0]=gone#%1\n").arg(path).toUtf8());
        MainDialog window;
        auto* list = child<ZListWidget>(&window, "listWidget");
        QString title, text;
        int buttons = 0;
        // Polls every 50 ms for a modal message box, records its title, text and button count, and
        // accepts it, so the case never blocks on the box.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            box->accept();
        });
        closer.start(50);
        // Emitted directly; for a document the handler returns before the opener has answered.
        emit list->itemDoubleClicked(list->item(0));
        if (document) {
            // Once the held opener has been asked, no box may have come yet.
            QTRY_COMPARE(starts.starts().size(), 1);
            QVERIFY(title.isEmpty()); // the opener has said nothing yet
            starts.release();
        }
        // Allows up to 15 s for the box to appear.
        QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("执行程序"), 15000);
        QCOMPARE(text, QStringLiteral("程序运行失败"));
        QCOMPARE(buttons, 1);
        // The failed entry stays in the list.
        QCOMPARE(list->count(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
