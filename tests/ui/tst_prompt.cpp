/*
 * Tests for the prompt dialog (HintDialog), the ShowPrompt helper, centring with
 * moveToParentCenter and the FontScaleRatio singleton. Several of these read globals: the current
 * language and g_fontScaleRatio affect texts, fonts and widths, so init() resets them before every
 * test and row. measuredWidth gives the text width that ShowPrompt's sizing is expected to follow.
 * Prompts from ShowPrompt are held in QPointers because closing one deletes it later, through
 * deferred deletion. closeDeleted flushes that deletion so the test can check that the pointer
 * became null.
 */
#include "ui/app_globals.h"
#include "tests/support/widget_test_env.h"
#include "ui/dialog_moving.h"
#include "ui/font_scale_ratio.h"
#include "ui/hint_dialog.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Expected width of a prompt's text: its advance in the default font at 16 points divided by
// g_fontScaleRatio and rounded. At 1.25 that is 12.8, so the text is measured at 13 points, as the
// width rows expect.
int measuredWidth(const QString& text)
{
    QFont font;
    font.setPointSize(qRound(16.0 / g_fontScaleRatio));
    return QFontMetrics(font).horizontalAdvance(text);
}

// Closing a prompt only schedules its deletion. Delivering the pending DeferredDelete events here
// lets a QPointer to a closed prompt read as null at once.
void closeDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestPrompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }
    // Runs before every test function and data row. The language and g_fontScaleRatio are globals
    // that several tests change, so each test starts from English at ratio 1.0.
    void init()
    {
        useLanguage(false);
        g_fontScaleRatio = 1.0;
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("placed");
        // Each half is truncated on its own: x = 100 + 736/2 - 301/2 = 468 - 150 = 318, y = 40 +
        // 840/2 - 154/2 = 460 - 77 = 383.
        QTest::newRow("halves truncated separately")
            << QRect(100, 40, 736, 840) << QSize(301, 154) << QPoint(318, 383);
        QTest::newRow("odd sizes") << QRect(0, 0, 735, 841) << QSize(507, 155) << QPoint(114, 343);
        // A dialog larger than its anchor is not clamped: 10 + 50 - 150 = -90 and 10 + 50 - 77 =
        // -17, so the position may go negative.
        QTest::newRow("larger than the anchor")
            << QRect(10, 10, 100, 100) << QSize(301, 155) << QPoint(-90, -17);
    }
    void centring()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, placed);
        QWidget a, d;
        a.setGeometry(anchor);
        d.resize(dialog);
        moveToParentCenter(&d, &a);
        QCOMPARE(d.pos(), placed);
        // Centring moves the dialog only; its size must stay as it was set.
        QCOMPARE(d.size(), dialog);
    }

    void fontScaling()
    {
        FontScaleRatio* ratio = FontScaleRatio::instance();
        // instance() must hand back the same object on every call, and its computed ratio must
        // match the free function MeasureFontScaleRatio.
        QCOMPARE(FontScaleRatio::instance(), ratio);
        const double measured = ratio->computeRatio();
        QCOMPARE(measured, MeasureFontScaleRatio());
        QVERIFY(measured > 0);
        QWidget parent;
        parent.setFont(QFont("Liberation Mono", 30, QFont::Bold));
        QLabel label(&parent);
        // applyFont sets the family and a point size of 12 divided by the measured ratio, rounded,
        // rather than by g_fontScaleRatio.
        ratio->applyFont("Helvetica", 12, &label);
        QCOMPARE(label.font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(label.font().pointSize(), qRound(12 / measured));
        QVERIFY(label.font().bold()); // what applyFont leaves unset comes from the parent
    }

    void formAndTexts_data() { addLanguageRows(); }
    void formAndTexts()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, title);
        QFETCH(QString, ok);
        useLanguage(chinese);
        // Set before the dialog is built, so the constructor's font sizes see 1.25.
        g_fontScaleRatio = 1.25;
        HintDialog dialog;
        QCOMPARE(child<QLabel>(&dialog, "titleLabel")->text(), title);
        QCOMPARE(child<QPushButton>(&dialog, "okButton")->text(), ok);
        QCOMPARE(child<QPushButton>(&dialog, "cancelButton")->text(),
                 chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"));
        // The Cancel button carries translated text, but a plain prompt keeps it hidden.
        QVERIFY(child(&dialog, "cancelButton")->isHidden());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Prompt"));
        // The constructed size is 507 by 154 in both language rows.
        QCOMPARE(dialog.size(), QSize(507, 154));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY((flags & Qt::Tool) == Qt::Tool);
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        // Style sheets are checked by length only, so any edit to the close or OK button sheet
        // changes these expected counts.
        QCOMPARE(child(&dialog, "closeButton")->styleSheet().size(), 185);
        QCOMPARE(child(&dialog, "okButton")->styleSheet().size(), 380);
        QCOMPARE(child(&dialog, "iconLabel")->styleSheet(),
                 QStringLiteral("border-image: url(:Resource/images/info.png);"));
        // At 1.25: title 12 -> 10 points only when the measured ratio is 1.25; the message
        // and the button follow g_fontScaleRatio: 14 -> 11.
        QCOMPARE(child(&dialog, "textLabel")->font().pointSize(), 11);
        QCOMPARE(child(&dialog, "okButton")->font().pointSize(), 11);
        // The form's nesting: the label sits inside titleWidget, and the OK button sits inside
        // widget.
        QCOMPARE(child(&dialog, "label")->parentWidget(), child(&dialog, "titleWidget"));
        QCOMPARE(child(&dialog, "okButton")->parentWidget(), child(&dialog, "widget"));
    }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        // Kind 0 gives the info icon and a Prompt title, 1 the question icon and an empty title,
        // and 2 the warning icon and Error. Every other kind, negative or above 2, gets the
        // warning icon and the assistant title in the current language.
        QTest::newRow("information") << 0 << false << "info" << "Prompt";
        QTest::newRow("question") << 1 << false << "question" << "";
        QTest::newRow("error") << 2 << false << "warning" << "Error";
        QTest::newRow("-1") << -1 << false << "warning" << "Quorvel assistant";
        QTest::newRow("-2 Chinese") << -2 << true << "warning" << "Quorvel助手";
        QTest::newRow("3") << 3 << false << "warning" << "Quorvel assistant";
        QTest::newRow("99 Chinese") << 99 << true << "warning" << "Quorvel助手";
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(bool, chinese);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        useLanguage(chinese);
        HintDialog dialog;
        dialog.setInfo("Some text", kind);
        QCOMPARE(child(&dialog, "iconLabel")->styleSheet(),
                 QStringLiteral("border-image: url(:Resource/images/%1.png);").arg(icon));
        QCOMPARE(dialog.windowTitle(), title);
        // setInfo puts one space in front of the message.
        QCOMPARE(child<QLabel>(&dialog, "textLabel")->text(), QStringLiteral(" Some text"));
    }

    void width_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reduction");
        QTest::newRow("plain") << 1.0 << "The serial port failed to open." << 0;
        QTest::newRow("narrowed by 40") << 1.0 << "The serial port failed to open." << 40;
        QTest::newRow("narrowed by 60") << 1.0 << "The serial port failed to open." << 60;
        QTest::newRow("measured at 13 points at 1.25") << 1.25 << "Some text to measure" << 0;
        // The width grows with the text without limit: 300 W characters still give the measured
        // width + 100.
        QTest::newRow("long text, no upper bound") << 1.0 << QString(300, QLatin1Char('W')) << 0;
    }
    void width()
    {
        QFETCH(double, ratio);
        QFETCH(QString, text);
        QFETCH(int, reduction);
        g_fontScaleRatio = ratio;
        // The second argument is the Chinese text and the third the English one. In English the
        // width follows the third: measured width + 100 - reduction, so a reduction of 40 leaves
        // the prompt 60 wider than its text.
        QPointer<HintDialog> prompt = ShowPrompt(-1, "中文", text, reduction, nullptr);
        QCOMPARE(prompt->width(), measuredWidth(text) + 100 - reduction);
        QCOMPARE(prompt->height(), 154);
        prompt->close();
    }

    // Names from the list, the display or a file reach prompts: markup in them is text.
    void textsShowAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << "Excute <b>Bold</b> <i>it</i> failed .";
        QTest::newRow("entity") << "Excute a&lt;b&gt; failed .";
        QTest::newRow("a whole document") << "<html><body><h1>Title</h1></body></html>";
    }
    void textsShowAsWritten()
    {
        QFETCH(QString, text);
        // Both language slots get the same markup, so the check holds whichever language is
        // active.
        QPointer<HintDialog> prompt = ShowPrompt(-2, text, text, 0, nullptr);
        const auto* label = child<QLabel>(prompt, "textLabel");
        QCOMPARE(label->text(), QLatin1Char(' ') + text);
        // Room for every character as written, which rich text would leave out.
        QVERIFY(label->sizeHint().width()
                >= QFontMetrics(label->font()).horizontalAdvance(label->text()));
        prompt->close();
    }

    void emptyTextKeepsTheLayoutMinimum()
    {
        // With no text the label still holds the leading space. The prompt must be at least as
        // wide as its layout's minimum and at least the 100 that the width formula adds.
        QPointer<HintDialog> prompt = ShowPrompt(0, "", "", 0, nullptr);
        QCOMPARE(child<QLabel>(prompt, "textLabel")->text(), QStringLiteral(" "));
        QVERIFY(prompt->width() >= prompt->minimumSizeHint().width());
        QVERIFY(prompt->width() >= 100);
        prompt->close();
    }

    void promptUsesLanguageAndAnchor()
    {
        useLanguage(true);
        QWidget anchor;
        anchor.setGeometry(100, 40, 736, 840);
        QPointer<HintDialog> prompt = ShowPrompt(-1, "串口打开失败", "Port failed", 40, &anchor);
        // In Chinese the prompt shows the second argument, after the usual leading space.
        QCOMPARE(child<QLabel>(prompt, "textLabel")->text(), QStringLiteral(" 串口打开失败"));
        QVERIFY(prompt->isVisible());
        // Centred with the width it had before showing (the layout may widen a short one).
        QCOMPARE(prompt->x(), 100 + 368 - (measuredWidth("串口打开失败") + 100 - 40) / 2);
        // 40 + 840/2 - 154/2 = 40 + 420 - 77 = 383.
        QCOMPARE(prompt->y(), 40 + 420 - 154 / 2);
        prompt->close();
    }

    void closedPromptsAreDestroyed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "okButton";
        QTest::newRow("close button") << "closeButton";
        QTest::newRow("Escape") << "escape";
    }
    void closedPromptsAreDestroyed()
    {
        QFETCH(QString, how);
        QPointer<HintDialog> first = ShowPrompt(-1, "一", "one", 0, nullptr);
        QPointer<HintDialog> second = ShowPrompt(-1, "二", "two", 0, nullptr);
        // Each call makes a new prompt, and closing one must destroy only that one.
        QVERIFY(first != second);
        // Key and mouse events are sent only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(first));
        if (how == "escape")
            QTest::keyClick(first, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(first, qPrintable(how)), Qt::LeftButton);
        // Flushes the deferred deletion that closing scheduled, whichever of the three ways closed
        // the prompt.
        closeDeleted();
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QVERIFY(second->isVisible());
        second->close();
        closeDeleted();
        QVERIFY(second.isNull());
    }

    void dragByTheBody()
    {
        QPointer<HintDialog> prompt = ShowPrompt(-1, "", "Drag me", 0, nullptr);
        prompt->move(300, 200);
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QWidget* text = child(prompt, "textLabel");
        const QPoint start = prompt->pos();
        // A press on the body, here the text label and even with the right button, begins a drag.
        // Moving from (5, 5) to (35, 25) must move the whole prompt by (30, 20).
        QTest::mousePress(text, Qt::RightButton, {}, QPoint(5, 5));
        // Sent directly as an event, so it carries the right button as held and a global position
        // mapped from the label.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), text->mapToGlobal(QPoint(35, 25)),
                         Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(text, &move);
        QCOMPARE(prompt->pos(), start + QPoint(30, 20));
        QTest::mouseRelease(text, Qt::RightButton, {}, QPoint(35, 25));

        // A press on a button starts no drag.
        QWidget* ok = child(prompt, "okButton");
        const QPoint before = prompt->pos();
        QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent moveOnButton(QEvent::MouseMove, QPointF(45, 25), ok->mapToGlobal(QPoint(45, 25)),
                                 Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(ok, &moveOnButton);
        QCOMPARE(prompt->pos(), before);
        QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(5, 5));
        // Closing schedules deletion of the prompt; the next test's prompts are separate objects.
        prompt->close();
    }
};

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
