#include "app/records_file.h"
#include "app/records_format.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using Entries = QVector<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Entries)

namespace {

QVector<AppInfo> appsOf(const Entries& entries)
{
    QVector<AppInfo> apps;
    for (const auto& e : entries)
        apps.append({e.first, e.second, QIcon()});
    return apps;
}

QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void putContent(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString kFile = QStringLiteral("Records.ini");

} // namespace

class TestRecordsFile : public QObject
{
    Q_OBJECT

private slots:
    void writesOneLinePerEntry_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two entries")
            << Entries{{"notepad", "C:/Windows/notepad.exe"},
                       {"Documents", "C:/Users/Public/Documents"}}
            << QByteArray("APP[0]=notepad#C:/Windows/notepad.exe\n"
                          "APP[1]=Documents#C:/Users/Public/Documents\n");
        QTest::newRow("empty list over an old file") << Entries{} << QByteArray();
        QTest::newRow("UTF-8 without a mark, percent literal")
            << Entries{{"记事本", "C:/工具/100%1.exe"}}
            << QByteArray("APP[0]=\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac#C:/\xe5\xb7\xa5\xe5\x85\xb7/100%1.exe\n");
        QTest::newRow("separators and the escape after a bar, backslashes as they are")
            << Entries{{"Reports, 2024", "C:/Data/a=b#c|d\\e.exe"}}
            << QByteArray("APP[0]=Reports|, 2024#C:/Data/a|=b|#c||d\\e.exe\n");
    }
    void writesOneLinePerEntry()
    {
        QFETCH(Entries, entries);
        QFETCH(QByteArray, bytes);
        putContent(kFile, "APP[0]=old#C:/old.exe\nAPP[1]=older#C:/older.exe\n");
        QVERIFY(WriteRecordsFile(kFile, appsOf(entries)));
        QCOMPARE(contentOf(kFile), bytes);
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Entries>("entries");
        QTest::newRow("order of the lines, not of the indexes")
            << QByteArray("APP[5]=B#C:/b.exe\nAPP[2]=A#C:/a.exe\n")
            << Entries{{"B", "C:/b.exe"}, {"A", "C:/a.exe"}};
        QTest::newRow("lines without APP and empty lines skipped")
            << QByteArray("\n[General]\nAPP[0]=A#C:/a.exe\n\nfoo=bar#baz\n")
            << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("APP in the middle of a line")
            << QByteArray("xAPPy=N#C:/n.exe\n") << Entries{{"N", "C:/n.exe"}};
        QTest::newRow("APP is case-sensitive") << QByteArray("app[0]=A#C:/a.exe\n") << Entries{};
        QTest::newRow("carriage returns and line feeds")
            << QByteArray("APP[0]=A#C:/a.exe\r\nAPP[1]=B#C:/b.exe\r\n")
            << Entries{{"A", "C:/a.exe"}, {"B", "C:/b.exe"}};
        QTest::newRow("no line feed after the last line")
            << QByteArray("APP[0]=A#C:/a.exe") << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("a mark at the start") << QByteArray("\xef\xbb\xbf" "APP[0]=A#C:/a.exe\n")
                                             << Entries{{"A", "C:/a.exe"}};
        QTest::newRow("fewer than three pieces skipped, the rest kept")
            << QByteArray("APP\nAPP[0]=cut short\nAPP[1]=B#C:/b.exe\n")
            << Entries{{"B", "C:/b.exe"}};
        QTest::newRow("an unescaped extra separator cuts as it always did")
            << QByteArray("APP[0]=A#B#C:/p.exe\nAPP[1]=x,y#z\n")
            << Entries{{"A", "B"}, {"x", "y"}};
        QTest::newRow("empty pieces count") << QByteArray("APP[0]=#\n") << Entries{{"", ""}};
        // Windows allows no "|" in a name or path, so none of these lines holds an escape.
        QTest::newRow("plain format: a network path keeps both leading backslashes")
            << QByteArray("APP[0]=share#\\\\server\\share\\tool.exe\n")
            << Entries{{"share", "\\\\server\\share\\tool.exe"}};
        QTest::newRow("plain format: a backslash before a comma still cuts")
            << QByteArray("APP[3]=n#C:\\dir\\,x\n") << Entries{{"n", "C:\\dir\\"}};
        QTest::newRow("plain format: doubled backslashes without a separator")
            << QByteArray("APP[0]=s#\\\\server\n") << Entries{{"s", "\\\\server"}};
        QTest::newRow("first version's backslash escape")
            << QByteArray("APP[0]=a\\=b#/home/u/p\\,q\\#r\\\\s\n")
            << Entries{{"a=b", "/home/u/p,q#r\\s"}};
        QTest::newRow("bar escape; a bar before anything else is kept")
            << QByteArray("APP[0]=a|=b|x#C:/p|,q|#r|||\\s\n")
            << Entries{{"a=b|x", "C:/p,q#r|\\s"}};
        QTest::newRow("two identical lines, two entries")
            << QByteArray("APP[0]=A#C:/a.exe\nAPP[0]=A#C:/a.exe\n")
            << Entries{{"A", "C:/a.exe"}, {"A", "C:/a.exe"}};
    }
    void readsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Entries, entries);
        putContent(kFile, bytes);
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    void missingFileReadsEmpty()
    {
        QCOMPARE(ReadRecordsFile(QStringLiteral("no/such/Records.ini")), Entries{});
    }

    void separatorsSurvive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("hash") << "A#B" << "C:/p#1/a.exe";
        QTest::newRow("comma in a folder name") << "Reports, 2024" << "C:/Data/Reports, 2024";
        QTest::newRow("equals") << "x=y" << "C:/a=b/c.exe";
        QTest::newRow("backslash") << "back\\slash" << "/home/u/odd\\name\\#";
        QTest::newRow("all at once") << "=,#\\" << "\\\\=,,##";
        QTest::newRow("bars") << "|a|" << "/home/u/|=|,|#||";
        QTest::newRow("name ending in a backslash") << "a\\" << "/home/u/x";
        QTest::newRow("backslash before a comma") << "n" << "C:\\dir\\,x";
    }
    void separatorsSurvive()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        const Entries entries{{"before", "C:/before.exe"}, {name, path}, {"after", "C:/after.exe"}};
        QVERIFY(WriteRecordsFile(kFile, appsOf(entries)));
        QCOMPARE(ReadRecordsFile(kFile), entries);
    }

    void unwritableFileFailsAndKeepsNothingHalf()
    {
        QVERIFY(!WriteRecordsFile(QStringLiteral("no/such/folder/Records.ini"),
                                  appsOf({{"A", "C:/a.exe"}})));
        QVERIFY(!QFile::exists(QStringLiteral("no/such/folder/Records.ini")));
    }

    // The writer is killed at random moments while it rewrites a long list: every time,
    // the file must hold either the old list or the whole new one.
    void killedWriterLeavesAWholeFile()
    {
        const int count = 20000;
        const Entries old{{"old", "C:/old.exe"}};
        QVERIFY(WriteRecordsFile(kFile, appsOf(old)));
        const QByteArray oldBytes = contentOf(kFile);

        QByteArray newBytes;
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            writer.setStandardErrorFile(QProcess::nullDevice());
            writer.start(QStringLiteral(RECORDS_WRITER_PATH), {kFile, QString::number(count)});
            QVERIFY(writer.waitForStarted(10000));
            if (round == 0) {
                // Learn what a complete new file looks like, then start from the old one.
                QVERIFY(writer.waitForReadyRead(60000));
                writer.kill();
                writer.waitForFinished(10000);
                newBytes = contentOf(kFile);
                QVERIFY(newBytes.startsWith("APP[0]=entry 0#"));
                QCOMPARE(ReadRecordsFile(kFile).size(), count);
                putContent(kFile, oldBytes);
                continue;
            }
            QTest::qWait(int(QRandomGenerator::global()->bounded(20, 400)));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            const QByteArray now = contentOf(kFile);
            QVERIFY2(now == oldBytes || now == newBytes,
                     qPrintable(QStringLiteral("%1 bytes after the kill").arg(now.size())));
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordsFile)
#include "tst_records_file.moc"
