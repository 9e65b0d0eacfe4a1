#include "platform/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_shell_link.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Stands in for the desktop's handler and for started programs: records the arguments it
// was given (or, for a program, its own path), NUL-separated, in the file named by
// QUORVEL_TEST_RECORD; the file appears whole. Then it stays for QUORVEL_TEST_LINGER
// seconds and ends with the exit code QUORVEL_TEST_EXIT (both optional).
const char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$QUORVEL_TEST_RECORD\"\n"
    "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n"
    "[ -z \"$QUORVEL_TEST_LINGER\" ] || sleep \"$QUORVEL_TEST_LINGER\"\n"
    "exit \"${QUORVEL_TEST_EXIT:-0}\"\n";

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
}

} // namespace

class TestShellExecute : public QObject
{
    Q_OBJECT

private:
    ScopedWorkingDir m_dir;
    QString m_record;
    QByteArray m_path;

    // What the recorder was started with: its own path, then its arguments.
    QStringList recorded()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 15000); }();
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll(); // holds NULs: converted with its full size
        QStringList items = QString::fromUtf8(bytes.constData(), bytes.size()).split(QChar(0));
        items.removeLast(); // after the last NUL
        return items;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("bin")));
        QVERIFY(QDir().mkpath(m_dir.filePath("nothing")));
        writeFile(m_dir.filePath("bin/xdg-open"), kRecorder, true);
        m_record = m_dir.filePath("record");
        qputenv("QUORVEL_TEST_RECORD", QFile::encodeName(m_record));
        m_path = qgetenv("PATH");
    }

    void init()
    {
        QFile::remove(m_record);
        qunsetenv("QUORVEL_TEST_EXIT");
        qunsetenv("QUORVEL_TEST_LINGER");
        qputenv("PATH", QFile::encodeName(m_dir.filePath("bin")) + ":/usr/bin:/bin");
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void missingPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << "" << int(platform::SHELL_ERROR_FILE_NOT_FOUND);
        QTest::newRow("file in an existing folder") << "bin/missing.exe" << int(platform::SHELL_ERROR_FILE_NOT_FOUND);
        QTest::newRow("absolute, folder exists") << "ABS/missing.txt" << int(platform::SHELL_ERROR_FILE_NOT_FOUND);
        QTest::newRow("folder on the way missing") << "gone/missing.exe" << int(platform::SHELL_ERROR_PATH_NOT_FOUND);
        QTest::newRow("link to nothing") << "dangling.lnk" << int(platform::SHELL_ERROR_FILE_NOT_FOUND);
    }

    void missingPaths()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        path.replace("ABS", m_dir.path());
        QFile::link(m_dir.filePath("nowhere"), m_dir.filePath("dangling.lnk"));
        QCOMPARE(platform::shellExecute(path, platform::SW_SHOWNORMAL), result);
        // Known without the opener, so told before the call returns.
        QObject receiver;
        QList<int> told;
        platform::shellExecuteAsync(path, platform::SW_SHOWNORMAL, &receiver, [&](int r) { told << r; });
        QCOMPARE(told, QList<int>{result});
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_record)); // nothing was started
    }

    // Names reach the handler as one argument, byte for byte, never through a shell.
    void foldersAndDocumentsGoToTheHandler_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder with blanks and ;") << "my folder; touch pwned" << true;
        QTest::newRow("document with shell signs") << "a report; $(touch pwned) & 'q' `x`.txt" << false;
        QTest::newRow("document named like an option") << "--help" << false;
        QTest::newRow("Chinese document") << QStringLiteral("报告 2020.docx") << false;
    }

    void foldersAndDocumentsGoToTheHandler()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        if (folder)
            QVERIFY(QDir().mkpath(m_dir.filePath(name)));
        else
            writeFile(m_dir.filePath(name), "text");

        // Relative, as a caller in the working folder might give it; the handler gets it whole.
        const int result = platform::shellExecute(name, platform::SW_SHOWNORMAL);
        QVERIFY2(result > 32, qPrintable(QString::number(result)));
        QCOMPARE(recorded(), QStringList({m_dir.filePath("bin/xdg-open"), m_dir.filePath(name)}));
        QVERIFY(!QFile::exists(m_dir.filePath("pwned")));
    }

    void programsStartThemselves()
    {
        const QString program = m_dir.filePath("my tool; touch pwned.sh");
        writeFile(program, kRecorder, true);
        const int result = platform::shellExecute(program, platform::SW_SHOWNORMAL);
        QVERIFY2(result > 32, qPrintable(QString::number(result)));
        QCOMPARE(recorded(), QStringList({program}));
        QVERIFY(!QFile::exists(m_dir.filePath("pwned")));
    }

    // A shortcut file opens what it records, and a gone target is reported as gone.
    void shortcutsOpenTheirTarget()
    {
        writeFile(m_dir.filePath("doc.txt"), "text");
        TestShellLink toDocument;
        toDocument.localBasePath = m_dir.filePath("doc.txt");
        writeFile(m_dir.filePath("doc.lnk"), buildTestShellLink(toDocument).bytes);
        TestShellLink toGone;
        toGone.localBasePath = "C:\\Gone\\";
        toGone.commonPathSuffix = "tool.exe";
        writeFile(m_dir.filePath("gone.LNK"), buildTestShellLink(toGone).bytes);

        QCOMPARE(platform::shellExecute(m_dir.filePath("gone.LNK"), platform::SW_SHOWNORMAL),
                 int(platform::SHELL_ERROR_PATH_NOT_FOUND));
        QVERIFY(platform::shellExecute(m_dir.filePath("doc.lnk"), platform::SW_SHOWNORMAL) > 32);
        QCOMPARE(recorded(), QStringList({m_dir.filePath("bin/xdg-open"), m_dir.filePath("doc.txt")}));
    }

    // What the desktop's opener says decides the result; one still running the handler it
    // found has succeeded and is left running. Waited for, or told later while the caller's
    // events go on.
    void openerVerdicts_data()
    {
        QTest::addColumn<bool>("async");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QByteArray>("linger");
        QTest::addColumn<int>("result"); // 33: any success
        for (const bool async : {false, true}) {
            const char* form = async ? "told later" : "waited for";
            QTest::addRow("handler started, %s", form) << async << QByteArray("0") << QByteArray() << 33;
            QTest::addRow("no method for it, %s", form)
                << async << QByteArray("3") << QByteArray() << int(platform::SHELL_ERROR_NO_ASSOCIATION);
            QTest::addRow("gone meanwhile, %s", form)
                << async << QByteArray("2") << QByteArray() << int(platform::SHELL_ERROR_FILE_NOT_FOUND);
            QTest::addRow("handler failed, %s", form) << async << QByteArray("4") << QByteArray() << 0;
            QTest::addRow("bad arguments, %s", form) << async << QByteArray("1") << QByteArray() << 0;
            QTest::addRow("still running the handler, %s", form)
                << async << QByteArray("4") << QByteArray("6") << 33;
        }
        QTest::newRow("handler failed after a while, told later")
            << true << QByteArray("4") << QByteArray("0.5") << 0;
    }

    void openerVerdicts()
    {
        QFETCH(bool, async);
        QFETCH(QByteArray, exitCode);
        QFETCH(QByteArray, linger);
        QFETCH(int, result);
        QVERIFY(QDir().mkpath(m_dir.filePath("a folder")));
        qputenv("QUORVEL_TEST_EXIT", exitCode);
        if (!linger.isEmpty())
            qputenv("QUORVEL_TEST_LINGER", linger);
        int got = -1;
        if (async) {
            QObject receiver;
            QList<int> told;
            bool eventsRan = false;
            QTimer::singleShot(0, [&] { eventsRan = told.isEmpty(); });
            platform::shellExecuteAsync(m_dir.filePath("a folder"), platform::SW_SHOWNORMAL, &receiver,
                                        [&](int r) { told << r; });
            QVERIFY(told.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 15000);
            QVERIFY(eventsRan); // the caller's events went on before the verdict
            QTest::qWait(100);
            QCOMPARE(told.size(), 1); // told once
            got = told[0];
        } else {
            got = platform::shellExecute(m_dir.filePath("a folder"), platform::SW_SHOWNORMAL);
        }
        if (result == 33)
            QVERIFY2(got > 32, qPrintable(QString::number(got)));
        else if (result == 0)
            QVERIFY2(got <= 32, qPrintable(QString::number(got)));
        else
            QCOMPARE(got, result);
        QCOMPARE(recorded(), QStringList({m_dir.filePath("bin/xdg-open"), m_dir.filePath("a folder")}));
    }

    // A caller gone before the opener reports (a window closed meanwhile) is not called back.
    void noVerdictForAGoneReceiver()
    {
        writeFile(m_dir.filePath("doc.txt"), "text");
        qputenv("QUORVEL_TEST_EXIT", "4");
        auto* receiver = new QObject;
        bool told = false;
        platform::shellExecuteAsync(m_dir.filePath("doc.txt"), platform::SW_SHOWNORMAL, receiver,
                                    [&](int) { told = true; });
        delete receiver;
        QCOMPARE(recorded(), QStringList({m_dir.filePath("bin/xdg-open"), m_dir.filePath("doc.txt")}));
        QTest::qWait(2500); // past the opener's end and its time
        QVERIFY(!told);
    }

    void failuresToStart_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("result");
        QTest::newRow("no handler for a document") << false << int(platform::SHELL_ERROR_NO_ASSOCIATION);
        QTest::newRow("program that is no program") << true << int(platform::SHELL_ERROR_BAD_FORMAT);
    }

    void failuresToStart()
    {
        QFETCH(bool, program);
        QFETCH(int, result);
        const QString file = m_dir.filePath(program ? "broken.exe" : "notes.txt");
        writeFile(file, QByteArray("\x7F\x01\x02 not a program\n"), program);
        qputenv("PATH", QFile::encodeName(m_dir.filePath("nothing")));
        QCOMPARE(platform::shellExecute(file, platform::SW_SHOWNORMAL), result);
        QList<int> told;
        platform::shellExecuteAsync(file, platform::SW_SHOWNORMAL, nullptr, [&](int r) { told << r; });
        QCOMPARE(told, QList<int>{result});
    }
};

QTEST_GUILESS_MAIN(TestShellExecute)
#include "tst_shell_execute.moc"
