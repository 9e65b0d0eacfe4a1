/*
 * Tests the reader of icon resources in PE program files. buildTestPe writes a program whose
 * resources hold the given icon groups, and programIconCount and programIcon must report the
 * groups and pick one image as a one-image .ico. Rows vary the sizes, PNG storage, missing images
 * and the wanted side. Further tests feed peIconGroupCount and peFirstIcon files that are no
 * program, files crafted to cost time, every truncation, single hostile header fields and random
 * garbling, all through exact-sized buffers. In every case the reader must stay within the bytes
 * and return either nothing or an icon cut from the file.
 */
#include "platform/program_icons.h"
#include "platform/shell.h"
#include "tests/support/test_pe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <vector>

// Lets a list of icon groups be a QTest data column.
Q_DECLARE_METATYPE(QVector<TestIconGroup>)

namespace {

// Pure colours, so the centre pixel of a decoded image, masked to RGB, tells which image was
// picked.
const quint32 kRed = 0xFF0000;
const quint32 kGreen = 0x00FF00;
const quint32 kBlue = 0x0000FF;

// With present false, the image is listed in its group but, going by the rows that use it, its
// data is missing from the file.
TestIconImage image(int side, quint32 rgb, bool present = true)
{
    TestIconImage i;
    i.width = i.height = side;
    i.data = dibIconImage(side, side, rgb);
    i.present = present;
    return i;
}

// Large images of newer programs are stored as PNG.
TestIconImage pngImage(int side, quint32 rgb)
{
    // Fills a true-colour picture and encodes it as PNG straight into the image's data.
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(rgb));
    TestIconImage i;
    i.width = i.height = side;
    QBuffer buffer(&i.data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return i;
}

TestIconGroup group(const QVector<TestIconImage>& images)
{
    TestIconGroup g;
    g.images = images;
    return g;
}

// The first group mixes sizes and only its 32 by 32 image is red, so the pick shows in the colour.
// The second group is all blue, so a blue result would mean the wrong group was read.
QVector<TestIconGroup> twoGroups()
{
    return {group({image(16, kGreen), image(32, kRed), image(48, kGreen)}),
            group({image(32, kBlue)})};
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The reader works on exactly these bytes, so a read past them is a read past the buffer.
struct ExactBuffer {
    // length must not exceed bytes.size(); the vector holds its own copy of exactly that many
    // bytes.
    explicit ExactBuffer(const QByteArray& bytes, int length)
        : bytes(bytes.constData(), bytes.constData() + length) {}
    platform::ByteView view() const { return platform::ByteView(bytes.data(), qint64(bytes.size())); }
    std::vector<uchar> bytes;
};

// An icon taken from a file is empty, or a well-formed one-image .ico whose image is a
// piece of that file.
bool plausibleIcon(const QByteArray& ico, const QByteArray& file)
{
    if (ico.isEmpty())
        return true;
    // The first six bytes must be the header of a single-image icon, and at least one byte of
    // image data must follow the 22 bytes of header and directory entry.
    if (ico.size() <= 22 || ico.left(6) != QByteArray("\0\0\1\0\1\0", 6))
        return false;
    // Size and offset sit at bytes 8 and 12 of the one 16-byte directory entry that starts at byte
    // 6. The data must start right after that entry, at 22, and fill the rest.
    const quint32 size = qFromLittleEndian<quint32>(ico.constData() + 14);
    const quint32 offset = qFromLittleEndian<quint32>(ico.constData() + 18);
    // The image bytes must occur in the file, so an icon built from bytes outside the cut or the
    // buffer fails.
    return offset == 22 && size == quint32(ico.size() - 22) && file.contains(ico.mid(22));
}

} // namespace

class TestProgramIcons : public QObject
{
    Q_OBJECT

private slots:
    void iconsOfAProgramFile_data()
    {
        QTest::addColumn<QVector<TestIconGroup>>("groups");
        QTest::addColumn<bool>("pe32Plus");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("side"); // 0: no icon
        QTest::addColumn<quint32>("rgb");

        const int large = platform::kLargeIconSide;
        QTest::newRow("no icons") << QVector<TestIconGroup>() << false << large << 0 << 0 << 0u;
        QTest::newRow("first group, its 32 by 32 image") << twoGroups() << false << large << 2 << 32 << kRed;
        QTest::newRow("64-bit program file") << twoGroups() << true << large << 2 << 32 << kRed;
        // 16 and 48 lie equally far from the wanted side, and the larger, red 48 must win.
        QTest::newRow("nearest size, the larger on a tie")
            << QVector<TestIconGroup>{group({image(16, kGreen), image(48, kRed)})} << false << large << 1 << 48 << kRed;
        QTest::newRow("only a small image")
            << QVector<TestIconGroup>{group({image(16, kGreen)})} << false << large << 1 << 16 << kGreen;
        // The directory stores a side of 256 as 0, yet the decoded icon must be 256 by 256.
        QTest::newRow("256 is stored as 0")
            << QVector<TestIconGroup>{group({image(256, kBlue)})} << false << large << 1 << 256 << kBlue;
        QTest::newRow("image stored as PNG")
            << QVector<TestIconGroup>{group({image(16, kGreen), pngImage(48, kRed)})} << false << large << 1 << 48 << kRed;
        QTest::newRow("best image missing, the next one present")
            << QVector<TestIconGroup>{group({image(32, kRed, false), image(16, kGreen)})} << false << large << 1 << 16 << kGreen;
        // Only the first group is used: its one image is missing, so there is no icon even though
        // the second group has one. Both groups are still counted.
        QTest::newRow("group without any image present")
            << QVector<TestIconGroup>{group({image(32, kRed, false)}), group({image(32, kBlue)})}
            << false << large << 2 << 0 << 0u;
        // Lists drawn at a higher density want larger images.
        const QVector<TestIconGroup> sizes{group({image(32, kGreen), image(48, kRed), pngImage(96, kBlue)})};
        // Among 32, 48 and 96: 64 wanted is 16 from 48 and 32 from 96, so 48 is picked; 256 wanted
        // is nearest to 96.
        QTest::newRow("96 wanted") << sizes << false << 96 << 1 << 96 << kBlue;
        QTest::newRow("64 wanted, 48 nearest") << sizes << false << 64 << 1 << 48 << kRed;
        QTest::newRow("256 wanted, the largest") << sizes << false << 256 << 1 << 96 << kBlue;
    }

    void iconsOfAProgramFile()
    {
        QFETCH(QVector<TestIconGroup>, groups);
        QFETCH(bool, pe32Plus);
        QFETCH(int, wanted);
        QFETCH(int, count);
        QFETCH(int, side);
        QFETCH(quint32, rgb);

        // Each row overwrites app.exe with its own program file.
        writeFile("app.exe", buildTestPe(groups, pe32Plus).bytes);
        QCOMPARE(platform::programIconCount("app.exe"), count);
        const QByteArray ico = platform::programIcon("app.exe", wanted);
        if (side == 0) {
            QVERIFY(ico.isEmpty());
            return;
        }
        QImage decoded;
        // The returned bytes must load as an ICO in Qt, and the centre pixel tells which image was
        // chosen.
        QVERIFY(decoded.loadFromData(ico, "ICO"));
        QCOMPARE(decoded.size(), QSize(side, side));
        QCOMPARE(decoded.pixel(side / 2, side / 2) & 0xFFFFFF, rgb);
    }

    void filesThatAreNoProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "missing.exe";
        QTest::newRow("folder") << "folder.exe";
        QTest::newRow("empty") << "empty.exe";
        QTest::newRow("text") << "text.exe";
        QTest::newRow("only the old header") << "mz.exe";
        QTest::newRow("resources not in any section") << "nosection.exe";
    }

    void filesThatAreNoProgram()
    {
        QFETCH(QString, path);
        // All six inputs are made on every row; path alone chooses which one is read.
        QVERIFY(QDir().mkpath("folder.exe"));
        writeFile("empty.exe", QByteArray());
        writeFile("text.exe", "This is plain text, long enough to hold the offsets of a header.\n");
        // Only the first 0x40 bytes of a valid program.
        writeFile("mz.exe", buildTestPe(twoGroups()).bytes.left(0x40));
        TestPe pe = buildTestPe(twoGroups());
        // The resource directory's address is replaced by one that no section covers, so the
        // resources cannot be found in the file.
        qToLittleEndian<quint32>(0x90000, pe.bytes.data() + pe.resourceDirectory);
        writeFile("nosection.exe", pe.bytes);

        QCOMPARE(platform::programIconCount(path), 0);
        QVERIFY(platform::programIcon(path, platform::kLargeIconSide).isEmpty());
    }

    // Files crafted so that a reader that went through a directory again for every image
    // it tries would work for minutes. Shared directories give the one image whose data is
    // there; directories that overlap each other are more than the file can hold, and
    // give no icon.
    void craftedFiles_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("languageEntries");
        QTest::addColumn<bool>("overlapping");
        QTest::newRow("20000 images over 20000 entries") << 20000 << 20000 << false;
        // 0xFFFF images with twice as many language entries; the last row makes those directories
        // overlap.
        QTest::newRow("65535 images over 131070 entries") << 0xFFFF << 0x1FFFE << false;
        QTest::newRow("65535 images over overlapping directories") << 0xFFFF << 0x1FFFE << true;
    }

    void craftedFiles()
    {
        QFETCH(int, images);
        QFETCH(int, languageEntries);
        QFETCH(bool, overlapping);
        writeFile("crafted.exe",
                  buildCraftedIconPe(images, languageEntries, dibIconImage(32, 32, kRed), overlapping).bytes);
        // However many images the group claims, the file holds one group.
        QCOMPARE(platform::programIconCount("crafted.exe"), 1);
        if (overlapping) {
            // Overlapping directories claim more than the file holds, so there is no icon, though
            // the group is still counted.
            QVERIFY(platform::programIcon("crafted.exe", platform::kLargeIconSide).isEmpty());
            return;
        }
        QImage decoded;
        QVERIFY(decoded.loadFromData(platform::programIcon("crafted.exe", platform::kLargeIconSide), "ICO"));
        QCOMPARE(decoded.size(), QSize(32, 32));
        QCOMPARE(decoded.pixel(16, 16) & 0xFFFFFF, kRed);
    }

    // Every cut of a program file gives no icon or one read from inside the cut.
    void truncatedFiles()
    {
        const QByteArray whole = buildTestPe(twoGroups()).bytes;
        // Lengths run from 0 up to the whole file, so the empty buffer, every cut and the complete
        // program are all tried.
        for (int length = 0; length <= whole.size(); ++length) {
            const ExactBuffer cut(whole, length);
            const int count = platform::peIconGroupCount(cut.view());
            // twoGroups has two groups, so no cut may report more; a failing check names the
            // length.
            QVERIFY2(count >= 0 && count <= 2, qPrintable(QString::number(length)));
            QVERIFY2(plausibleIcon(platform::peFirstIcon(cut.view(), platform::kLargeIconSide), whole.left(length)),
                     qPrintable(QString::number(length)));
        }
    }

    void hostileFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("size"); // bytes written at the field: 2 or 4

        QTest::newRow("header offset past the end") << "peOffset" << 0xFFFFFFF0u << 4;
        QTest::newRow("many sections") << "sectionCount" << 0xFFFFu << 2;
        QTest::newRow("huge optional header") << "optionalSize" << 0xFFFFu << 2;
        QTest::newRow("many data directories") << "directoryCount" << 0xFFFFFFFFu << 4;
        QTest::newRow("section data past the end") << "sectionRawOffset" << 0xFFFFFF00u << 4;
        QTest::newRow("section size beyond the file") << "sectionRawSize" << 0xFFFFFFFFu << 4;
        QTest::newRow("many root entries") << "rootIds" << 0xFFFFu << 2;
        // The subdirectory bit with offset 0 points the first type entry back at the root itself.
        QTest::newRow("subdirectory is the root") << "firstTypeTarget" << 0x80000000u << 4;
        QTest::newRow("subdirectory past the end") << "firstTypeTarget" << 0xFFFFFFFFu << 4;
        QTest::newRow("group data address wraps") << "groupRva" << 0xFFFFFFF0u << 4;
        QTest::newRow("group data size beyond the file") << "groupSize" << 0xFFFFFFFFu << 4;
        QTest::newRow("many group images") << "groupCount" << 0xFFFFu << 2;
    }

    void hostileFields()
    {
        QFETCH(QString, field);
        QFETCH(quint32, value);
        QFETCH(int, size);

        TestPe pe = buildTestPe(twoGroups());
        // The COFF header follows the four-byte PE signature. The offsets below locate the named
        // fields in the standard PE headers and the resource tree.
        const int coff = pe.peHeader + 4;
        // directoryCount lies 20 bytes before the resource data directory: the count, then the
        // export and import entries of 8 bytes each.
        const QMap<QString, int> at{
            {"peOffset", 0x3C},
            {"sectionCount", coff + 2},
            {"optionalSize", coff + 16},
            {"directoryCount", pe.resourceDirectory - 20},
            {"sectionRawOffset", pe.sectionTable + 20},
            {"sectionRawSize", pe.sectionTable + 16},
            {"rootIds", pe.resourceRoot + 14},
            {"firstTypeTarget", pe.resourceRoot + 20},
            {"groupRva", pe.firstGroupEntry},
            {"groupSize", pe.firstGroupEntry + 4},
            {"groupCount", pe.firstGroupData + 4},
        };
        QVERIFY(at.contains(field));
        // The value overwrites the field at its real width, 2 or 4 bytes, little-endian as PE
        // stores it.
        if (size == 2)
            qToLittleEndian<quint16>(quint16(value), pe.bytes.data() + at[field]);
        else
            qToLittleEndian<quint32>(value, pe.bytes.data() + at[field]);

        const ExactBuffer file(pe.bytes, pe.bytes.size());
        const int count = platform::peIconGroupCount(file.view());
        // A resource directory holds at most 0xFFFF named and 0xFFFF numbered entries, which
        // bounds any count.
        QVERIFY(count >= 0 && count <= 0xFFFF + 0xFFFF);
        QVERIFY(plausibleIcon(platform::peFirstIcon(file.view(), platform::kLargeIconSide), pe.bytes));
    }

    // Bytes changed at random all over the headers and the resources.
    void garbledFiles()
    {
        const QByteArray whole = buildTestPe(twoGroups()).bytes;
        const int spoilable = 0x200 + 0x100; // headers and the resource tree
        // A fixed seed keeps the 3000 rounds identical on every run, so a failing round number can
        // be replayed.
        quint32 state = 12345;
        // A 32-bit xorshift generator with shifts 13, 17 and 5; state must not be 0 or it stays 0.
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = whole;
            // Each round replaces one to four bytes, at offsets below spoilable and with random
            // values.
            const int changes = 1 + int(next() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[int(next() % spoilable)] = char(next() & 0xFF);
            const ExactBuffer file(bytes, bytes.size());
            QVERIFY(platform::peIconGroupCount(file.view()) >= 0);
            QVERIFY2(plausibleIcon(platform::peFirstIcon(file.view(), platform::kLargeIconSide), bytes),
                     qPrintable(QString::number(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestProgramIcons)
#include "tst_program_icons.moc"
