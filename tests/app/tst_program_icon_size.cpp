/*
 * Checks that the main window shows a program's tile icon at the one stored image size nearest to
 * what the style's icon-view metric asks for. For each data row it sets a font scale ratio and an
 * IconViewStyle side. It writes tool.exe as a test executable holding one icon group of four
 * solid-colour PNG images and records it in the records file. It then opens MainDialog and
 * compares the sizes of the list item's icon, and of extractExeIcon's result, with the expected
 * size.
 */
#include "ui/app_globals.h"
#include "app/main_window.h"
#include "tests/support/test_pe.h"
#include "tests/support/widget_test_env.h"
#include "ui/zlist_widget.h"

#include <QBuffer>
#include <QImage>
#include <QProxyStyle>
#include <QtTest>

namespace {

// Stands in for a screen whose density makes icon views draw their icons at `side`.
class IconViewStyle : public QProxyStyle
{
public:
    explicit IconViewStyle(int side) : QProxyStyle(QStringLiteral("Fusion")), m_side(side) {}
    // Only the icon-view icon size is overridden; every other metric comes from Fusion.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_IconViewIconSize)
            return m_side;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_side;
};

// Builds one square icon image of the given side, filled with one colour and stored as PNG bytes;
// each size in the group gets its own colour.
TestIconImage image(int side, quint32 rgb)
{
    TestIconImage i;
    i.width = i.height = side;
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(rgb));
    // The buffer writes straight into i.data, so the saved PNG ends up in the returned image.
    QBuffer buffer(&i.data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return i;
}

} // namespace

// The program icon of a tile is the stored image nearest to the size the list draws.
class TestProgramIconSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareUiTestEnvironment(); }

    void tileIconFitsTheLayout_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("styleSide");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("normal layout") << 1.0 << 32 << QSize(32, 32);
        QTest::newRow("large layout at three times the density") << 3.0 << 96 << QSize(96, 96);
        // From 64, the stored 48 is 16 away and 96 is 32 away, so 48 is the nearest.
        QTest::newRow("large layout, 64 wanted, 48 nearest") << 3.0 << 64 << QSize(48, 48);
    }

    void tileIconFitsTheLayout()
    {
        QFETCH(double, ratio);
        QFETCH(int, styleSide);
        QFETCH(QSize, expected);
        useLanguage(false);
        g_fontScaleRatio = ratio;
        // QApplication takes ownership of the style, and each row's style replaces the one set
        // before.
        QApplication::setStyle(new IconViewStyle(styleSide));

        TestIconGroup group;
        group.images = {image(16, 0xFF0000), image(32, 0x00FF00), image(48, 0x0000FF), image(96, 0xFFFF00)};
        QFile program(QDir::current().filePath("tool.exe"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(buildTestPe({group}).bytes);
        program.close();
        // One record line in the "APP[i]=name#path" form points the dialog at the program just
        // written.
        writeRecords("APP[0]=tool#" + program.fileName().toUtf8() + "\n");

        MainDialog window;
        QCOMPARE(g_appListWidget->count(), 1);
        // The icon must hold exactly one size: only the chosen image, not all four.
        QCOMPARE(g_appListWidget->item(0)->icon().availableSizes(), QList<QSize>{expected});
        QCOMPARE(MainDialog::extractExeIcon(program.fileName()).size(), expected);
    }
};

// QTEST_MAIN creates a QApplication, which the styled widgets of the dialog need.
QTEST_MAIN(TestProgramIconSize)
#include "tst_program_icon_size.moc"
