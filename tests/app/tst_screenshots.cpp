// The pictures in docs/ show what a user sees.
#include <QImage>
#include <QtTest>

class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // A ratio of 3 faked at normal density draws the tile names at 4 pixels; the picture
    // must come from a screen whose density really gives that ratio.
    void largeLayoutDrawnAtItsDensity()
    {
        const QImage image(QStringLiteral(QUORVEL_SOURCE_DIR "/docs/main-window-large.png"));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(875, 1000));
        const double ratio = image.text(QStringLiteral("Font scale ratio")).toDouble();
        const double dpi = image.dotsPerMeterX() * 0.0254;
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("ratio %1").arg(ratio)));
        QVERIFY2(qAbs(dpi / 96.0 - ratio) < 0.1,
                 qPrintable(QStringLiteral("%1 dots per inch for ratio %2").arg(dpi).arg(ratio)));
    }
};

QTEST_GUILESS_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
