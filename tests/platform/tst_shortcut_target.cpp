/*
 * Checks how shortcut files and symbolic links are turned into local target paths by
 * platform::shortcutTarget and platform::shellLinkLocalTarget. Each test describes a shortcut as a
 * TestShellLink, has buildTestShellLink produce its bytes, writes them under a relative name and
 * compares the returned target with a forward-slash path, or with an empty QString where no target
 * may be found. The relative names resolve inside m_dir, as symbolicLinks shows by comparing them
 * with m_dir.filePath results. The rows cover item lists, wide and 8-bit strings in set code
 * pages, non-shortcuts, shortcuts cut at every length and link information blocks with overwritten
 * header fields.
 */
#include "platform/shell.h"
#include "platform/shell_link_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_shell_link.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Needed so TestShellLink can be a QTest data column and be fetched by value in shortcutFiles.
Q_DECLARE_METATYPE(TestShellLink)

namespace {

// codePage names the encoding the 8-bit strings are written in; the code page rows pair it with
// the number that QUORVEL_SHORTCUT_CODEPAGE must hold to read them back.
TestShellLink link(const QString& base, const QString& suffix, const QByteArray& codePage = "ISO-8859-1")
{
    TestShellLink l;
    l.localBasePath = base;
    l.commonPathSuffix = suffix;
    l.codePage = codePage;
    return l;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The full byte count is compared, so a short write fails here rather than showing up later as
    // a wrong or empty target.
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The target read from a shortcut file holding the first `length` bytes.
QString targetOfBytes(const QByteArray& bytes, int length)
{
    // Every call reuses the one name cut.lnk; Truncate drops whatever a longer earlier write left
    // past `length`.
    QFile f("cut.lnk");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes.left(length)) != length)
        return QStringLiteral("<not written>");
    // Closed before the read so that all the written bytes are in the file.
    f.close();
    return platform::shellLinkLocalTarget("cut.lnk");
}

} // namespace

class TestShortcutTarget : public QObject
{
    Q_OBJECT

private:
    ScopedWorkingDir m_dir;

private slots:
    void shortcutFiles_data()
    {
        QTest::addColumn<TestShellLink>("shortcut");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("codePageSetting"); // empty: not set

        QTest::newRow("local path") << link("C:\\Program Files\\Tool\\tool.exe", "")
                                    << "C:/Program Files/Tool/tool.exe" << QByteArray();
        // The base already ends in a backslash, so nothing is added between the parts: "C:\Data\"
        // + "Reports\week 1.txt" gives "C:/Data/Reports/week 1.txt".
        QTest::newRow("base and suffix") << link("C:\\Data\\", "Reports\\week 1.txt")
                                         << "C:/Data/Reports/week 1.txt" << QByteArray();
        TestShellLink noIds = link("D:\\Games\\play.exe", "");
        // Without the item list, the target can only come from the link information block.
        noIds.targetIdList = false;
        QTest::newRow("no item list") << noIds << "D:/Games/play.exe" << QByteArray();
        TestShellLink wide = link(QStringLiteral("C:\\用户\\应用.exe"), "");
        wide.wideStrings = true;
        QTest::newRow("wide strings preferred") << wide << QStringLiteral("C:/用户/应用.exe") << QByteArray();
        // Beyond U+FFFF the stored UTF-16 holds surrogate pairs; U+FC01 is where the library's
        // fault lands U+10000, so a genuine one must come back untouched.
        const struct {
            const char* row;
            QString path;
        } wideRows[] = {
            {"wide, U+1F600", QStringLiteral("C:\\Fotos \U0001F600\\x.exe")},
            {"wide, U+20000", QStringLiteral("C:\\\U00020000\\\U00020000\U0001F600.exe")},
            {"wide, U+10FFFF", QStringLiteral("C:\\\U0010FFFF.exe")},
            {"wide, U+FC01 and other BMP characters", QStringLiteral("C:\\\uFC01\uFFFD\uD7FF\u00E9\uFFEE.exe")},
        };
        for (const auto& r : wideRows) {
            TestShellLink l = link(r.path, "");
            l.wideStrings = true;
            // The expected value is the stored path with each backslash turned into '/', so
            // characters beyond U+FFFF must survive unchanged.
            QTest::newRow(r.row) << l << QString(r.path).replace(QLatin1Char('\\'), QLatin1Char('/')) << QByteArray();
        }
        // With only a suffix and no local base path, no local target exists and an empty string is
        // expected.
        QTest::newRow("network path only") << link("", "share\\doc.txt") << "" << QByteArray();
        TestShellLink noInfo = link("C:\\x.exe", "");
        // The block holding the base path is left out altogether, so nothing can be read.
        noInfo.linkInfo = false;
        QTest::newRow("no link information") << noInfo << "" << QByteArray();
        // 8-bit strings are read in the code page the setting names.
        QTest::newRow("Chinese, code page 936")
            << link(QStringLiteral("C:\\用户\\"), QStringLiteral("应用.exe"), "GBK")
            << QStringLiteral("C:/用户/应用.exe") << QByteArray("936");
        QTest::newRow("Cyrillic, code page 1251")
            << link(QStringLiteral("C:\\Документы\\файл.exe"), "", "windows-1251")
            << QStringLiteral("C:/Документы/файл.exe") << QByteArray("1251");
        QTest::newRow("Western, code page 1252")
            << link(QStringLiteral("C:\\Café\\Zürich €.exe"), "", "windows-1252")
            << QStringLiteral("C:/Café/Zürich €.exe") << QByteArray("1252");
    }

    void shortcutFiles()
    {
        QFETCH(TestShellLink, shortcut);
        QFETCH(QString, target);
        QFETCH(QByteArray, codePageSetting);
        // Unset for rows without a setting so that a code page from an earlier row does not carry
        // over.
        if (codePageSetting.isEmpty())
            qunsetenv("QUORVEL_SHORTCUT_CODEPAGE");
        else
            qputenv("QUORVEL_SHORTCUT_CODEPAGE", codePageSetting);
        const QByteArray bytes = buildTestShellLink(shortcut).bytes;
        // The same bytes under three names: .lnk and .LNK must both be read, whatever their case,
        // while .txt must give nothing.
        writeFile("app.lnk", bytes);
        writeFile("APP2.LNK", bytes);
        writeFile("app.txt", bytes);
        QCOMPARE(platform::shortcutTarget("app.lnk"), target);
        QCOMPARE(platform::shortcutTarget("APP2.LNK"), target);
        QCOMPARE(platform::shortcutTarget("app.txt"), QString()); // only .lnk files are shortcuts
    }

    void symbolicLinks()
    {
        QVERIFY(QDir().mkpath("sub"));
        writeFile("sub/target.exe", "x");
        QVERIFY(QFile::link("sub/target.exe", "relative"));
        QVERIFY(QFile::link(m_dir.filePath("sub"), "folder.lnk"));
        QVERIFY(QFile::link(m_dir.filePath("gone.exe"), "dangling"));
        // A link made with a relative target comes back as an absolute path; a folder link named
        // like a shortcut is followed as a link, and a dangling link still gives where it points.
        QCOMPARE(platform::shortcutTarget("relative"), m_dir.filePath("sub/target.exe"));
        QCOMPARE(platform::shortcutTarget("folder.lnk"), m_dir.filePath("sub"));
        QCOMPARE(platform::shortcutTarget("dangling"), m_dir.filePath("gone.exe"));
    }

    void thingsThatAreNoShortcut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "missing.lnk";
        QTest::newRow("plain file") << "plain.exe";
        QTest::newRow("folder named like a shortcut") << "dir.lnk";
        QTest::newRow("garbage shortcut") << "garbage.lnk";
        QTest::newRow("empty shortcut") << "empty.lnk";
    }

    void thingsThatAreNoShortcut()
    {
        QFETCH(QString, path);
        // All candidates are made for every row, so each path (apart from missing.lnk) exists with
        // the others beside it.
        writeFile("plain.exe", "MZ");
        QVERIFY(QDir().mkpath("dir.lnk"));
        // 200 identical bytes make a file that is no shortcut; empty.lnk has zero bytes.
        writeFile("garbage.lnk", QByteArray(200, '\x4C'));
        writeFile("empty.lnk", QByteArray());
        QCOMPARE(platform::shortcutTarget(path), QString());
    }

    // A cut shortcut gives nothing or, once the link information is whole, the full target.
    void truncatedShortcuts()
    {
        TestShellLink l = link("C:\\Data\\", "report.txt");
        l.wideStrings = true;
        const QByteArray whole = buildTestShellLink(l).bytes;
        // Every prefix from 0 bytes up to the whole file is tried; each must give nothing or the
        // complete target, never a partial path.
        for (int length = 0; length <= whole.size(); ++length) {
            const QString target = targetOfBytes(whole, length);
            QVERIFY2(target.isEmpty() || target == "C:/Data/report.txt", qPrintable(QString::number(length)));
        }
        // The whole file must give the target, so the empty answers the loop allows cannot hide a
        // reader that finds nothing at all.
        QCOMPARE(targetOfBytes(whole, whole.size()), QString("C:/Data/report.txt"));
    }

    void hostileLinkInformation_data()
    {
        // Byte offset counted from shortcut.linkInfo, where the link information block starts in
        // the file.
        QTest::addColumn<int>("field"); // offset in the link information block
        QTest::addColumn<quint32>("value");
        QTest::newRow("block longer than the file") << 0 << 0x7FFFFFFFu;
        QTest::newRow("block shorter than its header") << 0 << 8u;
        QTest::newRow("header longer than the block") << 4 << 0xFFFFu;
        QTest::newRow("base path offset past the block") << 28 << 0xFFFFFFF0u;
        QTest::newRow("base path offset inside the header") << 28 << 2u;
        QTest::newRow("suffix offset past the block") << 32 << 0x10000u;
        QTest::newRow("odd base path offset at the block end") << 28 << 0x7Fu;
    }

    void hostileLinkInformation()
    {
        QFETCH(int, field);
        QFETCH(quint32, value);
        TestShellLink l = link("C:\\Data\\", "report.txt");
        l.wideStrings = true;
        TestShellLinkBytes shortcut = buildTestShellLink(l);
        // Four little-endian bytes are overwritten in place and the rest stays intact; for
        // example, field 0 with value 8 makes the block claim a size of 8 bytes.
        qToLittleEndian<quint32>(value, shortcut.bytes.data() + shortcut.linkInfo + field);
        const QString target = targetOfBytes(shortcut.bytes, shortcut.bytes.size());
        // Only the last row may still read something, and only from inside the block.
        QVERIFY2(target.isEmpty() || field == 28, qPrintable(target));
    }
};

QTEST_GUILESS_MAIN(TestShortcutTarget)
#include "tst_shortcut_target.moc"
