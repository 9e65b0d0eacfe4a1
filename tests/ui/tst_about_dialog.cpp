/*
 * Checks the about dialog as it is built and used: its tree of named child widgets with their
 * classes, parents and size limits, its texts in either language, fonts and width derived from the
 * global scale ratio, the locale codec it leaves set, how the main window's about button opens and
 * centres a fresh dialog each time, and dragging by its body. init puts the shared globals
 * (language, ratio and version text) back before every test function and data row, so no row's
 * settings reach the next. The window tests rely on the environment that initTestCase prepares.
 */
#include "app/main_window.h"
#include "tests/support/widget_test_env.h"
#include "ui/about_dialog.h"
#include "ui/font_scale_ratio.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

#include <cstring>

namespace {

const char kNotice[] = "Shows the applications of this PC on the display.";

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    // Runs before each test function and each data row. It selects English, sets the ratio to 1.0
    // and sets a version text with a dash suffix. texts expects the version label to leave that
    // suffix out.
    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
        std::strcpy(g_versionText, "2.21.03.15-D");
    }

    void formTree()
    {
        AboutDialog dialog;
        // For each child: the expected object name, class, parent's object name, and minimum and
        // maximum size. 16777215 is the toolkit's largest widget size, so it means no limit on
        // that side.
        const struct {
            const char* name;
            const char* className;
            const char* parent;
            QSize minimum;
            QSize maximum;
        } widgets[] = {
            {"titleWidget", "QWidget", "AboutDialog", {0, 35}, {16777215, 40}},
            {"iconLabel", "QLabel", "titleWidget", {15, 15}, {15, 15}},
            {"titleLabel", "QLabel", "titleWidget", {0, 0}, {16777215, 16777215}},
            {"closeButton", "QPushButton", "titleWidget", {40, 30}, {40, 35}},
            {"versionLabel", "QLabel", "AboutDialog", {0, 28}, {16777215, 28}},
            {"copyrightLabel", "QLabel", "AboutDialog", {332, 30}, {16777215, 30}},
            {"widget", "QWidget", "AboutDialog", {40, 40}, {16777215, 16777215}},
            {"okButton", "QPushButton", "widget", {70, 30}, {16777215, 16777215}},
        };
        // A missing child fails here with its name, before the comparisons below would dereference
        // it.
        for (const auto& w : widgets) {
            QWidget* found = child(&dialog, w.name);
            QVERIFY2(found != nullptr, w.name);
            QCOMPARE(found->metaObject()->className(), w.className);
            QCOMPARE(found->parentWidget()->objectName(), QString::fromLatin1(w.parent));
            QCOMPARE(found->minimumSize(), w.minimum);
            QCOMPARE(found->maximumSize(), w.maximum);
        }
        QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
        QCOMPARE(dialog.minimumSize(), QSize(370, 0));
        QCOMPARE(dialog.height(), 150);
        QCOMPARE(dialog.font().family(), QStringLiteral("Microsoft YaHei UI"));
        QCOMPARE(dialog.styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
        QCOMPARE(child(&dialog, "widget")->styleSheet(),
                 QStringLiteral("background-color: rgb(239, 239, 239);"));
        QCOMPARE(child(&dialog, "iconLabel")->styleSheet(),
                 QStringLiteral("image: url(:/Resource/images/logo.png);"));
        // Only the lengths of the buttons' style sheets are compared, so any sheet of that length
        // passes.
        QCOMPARE(child(&dialog, "closeButton")->styleSheet().size(), 185);
        QCOMPARE(child(&dialog, "okButton")->styleSheet().size(), 380);
        auto* close = child<QPushButton>(&dialog, "closeButton");
        QVERIFY(close->isFlat());
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        QVERIFY(close->text().isEmpty());
        const Qt::WindowFlags flags = dialog.windowFlags();
        // Qt::Tool is made of more than one flag bit, so all of its bits must be present, not just
        // any one of them.
        QVERIFY((flags & Qt::Tool) == Qt::Tool);
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(!dialog.windowIcon().isNull());
    }

    void texts_data() { addLanguageRows(); }
    // Each row from addLanguageRows gives the language and the expected title and OK texts. The
    // version label is the title followed by the version without its dash suffix. The notice and
    // the window title are the same in both languages.
    void texts()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, title);
        QFETCH(QString, ok);
        useLanguage(chinese);
        AboutDialog dialog;
        QCOMPARE(child<QLabel>(&dialog, "titleLabel")->text(), title);
        QCOMPARE(child<QLabel>(&dialog, "versionLabel")->text(), title + " : Version 2.21.03.15");
        QCOMPARE(child<QLabel>(&dialog, "copyrightLabel")->text(), QString::fromLatin1(kNotice));
        QCOMPARE(child<QPushButton>(&dialog, "okButton")->text(), ok);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvel assistant"));
        QVERIFY(child<QLabel>(&dialog, "iconLabel")->text().isEmpty());
    }

    // The version, notice and button fonts are 14 points over the start-up ratio, truncated;
    // the title's 12 points go through the measured ratio, rounded.
    void fontsAndWidth_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("points");
        QTest::newRow("1") << 1.0 << 14;
        // 14 / 1.3 is about 10.77. Truncation gives 10, where rounding would give 11.
        QTest::newRow("1.3 truncates to 10") << 1.3 << 10;
        // 14 / 1.5 is about 9.33, which truncates to 9.
        QTest::newRow("1.5") << 1.5 << 9;
        // 14 / 3 is about 4.67, which gives 4 points. At that size the notice's advance plus 60
        // stays below 370, so the minimum width decides, and the test asserts exactly that.
        QTest::newRow("3: a notice this short keeps the 370 minimum") << 3.0 << 4;
    }
    void fontsAndWidth()
    {
        QFETCH(double, ratio);
        QFETCH(int, points);
        // Set before the dialog is built, because the row's point size is expected to come from
        // the ratio in force at construction.
        g_fontScaleRatio = ratio;
        AboutDialog dialog;
        for (const char* name : {"versionLabel", "copyrightLabel", "okButton"}) {
            const QFont font = child(&dialog, name)->font();
            QCOMPARE(font.pointSize(), points);
            QCOMPARE(font.family(), QStringLiteral("Helvetica"));
            QVERIFY(!font.underline());
        }
        const QFont titleFont = child(&dialog, "titleLabel")->font();
        // The title does not follow g_fontScaleRatio. It divides 12 by the ratio that
        // FontScaleRatio measures and rounds the result.
        QCOMPARE(titleFont.pointSize(), qRound(12.0 / FontScaleRatio::instance()->computeRatio()));

        QFont measure;
        measure.setFamily(QStringLiteral("Helvetica"));
        measure.setPointSize(points);
        // The expected width is the notice's advance in Helvetica at the row's size plus 60,
        // floored at 370. For example, a notice 400 pixels wide gives a dialog 460 wide.
        const int wanted = QFontMetrics(measure).horizontalAdvance(QString::fromLatin1(kNotice)) + 60;
        QCOMPARE(dialog.width(), qMax(370, wanted));
        if (ratio >= 3.0)
            QVERIFY(wanted < 370);
        QCOMPARE(dialog.height(), 150);
    }

    void constructionLeavesTheUtf8Codec()
    {
        // Latin-1 is set first, so the check below can pass only if building the dialog switches
        // the locale codec to UTF-8.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        AboutDialog dialog;
        QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
    }

    void eachClickOpensOneCentredOnTheWindow()
    {
        MainDialog window;
        window.slot_showMainDialog();
        window.move(120, 60);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* about = child<QPushButton>(&window, "aboutButton");
        // Two clicks must give two separate dialogs rather than one reused dialog.
        about->click();
        about->click();
        const QList<AboutDialog*> dialogs = visibleTopLevels<AboutDialog>();
        QCOMPARE(dialogs.size(), 2);
        for (AboutDialog* dialog : dialogs) {
            QCOMPARE(dialog->parentWidget(), nullptr);
            // Centred on the window: x is 120 plus half the window's width minus half the dialog's
            // width. y uses the fixed height 150 in place of the dialog's own height.
            QCOMPARE(dialog->x(), 120 + window.width() / 2 - dialog->width() / 2);
            QCOMPARE(dialog->y(), 60 + window.height() / 2 - 150 / 2);
        }
        // Closed ones are gone, however they were closed.
        QPointer<AboutDialog> first = dialogs.at(0);
        QPointer<AboutDialog> second = dialogs.at(1);
        // OK and Escape each close one dialog. A QPointer turns null only once its dialog object
        // is destroyed, and QTRY_VERIFY keeps polling because that can happen after later turns of
        // the event loop.
        QTest::mouseClick(child<QPushButton>(first, "okButton"), Qt::LeftButton);
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(first.isNull() && second.isNull());
        about->click();
        QPointer<AboutDialog> third = visibleTopLevels<AboutDialog>().value(0);
        QVERIFY(!third.isNull());
        // The title bar's close button must destroy the dialog in the same way.
        QTest::mouseClick(child<QPushButton>(third, "closeButton"), Qt::LeftButton);
        QTRY_VERIFY(third.isNull());
    }

    void dragsByItsBody()
    {
        AboutDialog dialog;
        dialog.move(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        QWidget* body = child(&dialog, "copyrightLabel");
        // The press at (10, 10) and the move to (40, 30), both in the label's coordinates, must
        // shift the dialog by their difference, (30, 20).
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), body->mapToGlobal(QPoint(40, 30)),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(body, &move);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(40, 30));
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_about_dialog.moc"
