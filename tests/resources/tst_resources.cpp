/*
 * Checks that the pictures and the font the windows rely on are built into the Qt resource tree
 * under :/Resource/. pictures_data lists each picture with its expected pixel size, pictures loads
 * it with QImage and compares sizes, and applicationFont registers Helvetica.ttf.
 */
#include <QFontDatabase>
#include <QImage>
#include <QtTest>

// Every picture the windows name is in the tree, readable, at the size their layout expects.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Shared sizes for pictures that appear in the same place in more than one form, such as
        // open and closed bins or the Chinese variants.
        const QSize icon25(25, 25);
        const QSize bin(40, 45);
        const QSize status(50, 40);
        const QSize button(100, 35);
        const QSize addSpace(540, 150);
        const struct {
            const char* path;
            QSize size;
        } pictures[] = {
            {"icons/close.png", {16, 16}},
            {"icons/help.png", {24, 24}},
            {"icons/syncronize.png", {24, 24}},
            {"icons/trash_close.png", bin},
            {"icons/trash_open.png", bin},
            {"icons/Exit_25px.png", icon25},
            {"icons/Synchronize_25px.png", icon25},
            {"icons/Clear_25px.png", icon25},
            {"icons/default.png", {64, 64}},
            {"icons/Synchronize_40px.png", {40, 40}},
            {"icons/upload.png", status},
            {"icons/success.png", status},
            {"images/logo.png", {256, 256}},
            {"images/logo_ch.png", {256, 256}},
            {"images/Background.png", {875, 970}},
            {"images/Background_4.png", {681, 718}},
            {"images/background_5.png", {681, 513}},
            {"images/background_6.png", {681, 205}},
            {"images/Add space.png", addSpace},
            {"images/Add-space_ch.png", addSpace},
            {"images/upkoad_btn.png", button},
            {"images/upkoad_btn_ch.png", button},
            {"images/close_bottom.png", button},
            {"images/close_bottom_ch.png", button},
            {"images/info.png", {50, 50}},
            {"images/question.png", {50, 50}},
            {"images/warning.png", {50, 40}},
        };
        // Each row is named by the relative file name, and the full resource path is built by
        // prepending ":/Resource/".
        for (const auto& p : pictures)
            QTest::newRow(p.path) << QStringLiteral(":/Resource/") + p.path << p.size;
    }

    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        // A null image means the file is missing from the resources or cannot be decoded; the path
        // is printed with the failure.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void applicationFont()
    {
        const int id = QFontDatabase::addApplicationFont(":/Resource/Helvetica.ttf");
        // addApplicationFont returns -1 when the file cannot be found or loaded.
        QVERIFY(id >= 0);
        // A registered font must also yield at least one family name.
        QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
    }
};

// QTEST_MAIN rather than the GUI-less form, because QImage and QFontDatabase are used here and
// QFontDatabase needs a QGuiApplication.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
