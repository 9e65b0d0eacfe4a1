#include "ui/app_globals.h"
#include "ui/sleep_with_events.h"
#include "app/startup.h"

#include <QtTest>

#include <cstring>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void trimSpaces_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("day with padding") << QByteArray("  4 ") << QByteArray("4");
        QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("control bytes count as blanks") << QByteArray("\t\r\n12\x01") << QByteArray("12");
        QTest::newRow("inner blanks kept") << QByteArray(" a b ") << QByteArray("a b");
        QTest::newRow("bytes above 127 are not blanks") << QByteArray("\xc3\xa9 ") << QByteArray("\xc3\xa9");
    }
    void trimSpaces()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        char buffer[32] = {};
        std::memcpy(buffer, text.constData(), size_t(text.size()));
        TrimSpaces(buffer);
        QCOMPARE(QByteArray(buffer), trimmed);
    }

    void versionText_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("one-digit day") << QByteArray("Dec  4 2020") << QByteArray("2.20.12.04-D");
        QTest::newRow("two-digit day") << QByteArray("Jan 15 2021") << QByteArray("2.21.01.15-D");
        QTest::newRow("last month name") << QByteArray("Sep 30 2026") << QByteArray("2.26.09.30-D");
    }
    void versionText()
    {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, version);
        std::memset(g_versionText, 'x', sizeof g_versionText);
        SetVersionText(date.constData());
        QCOMPARE(QByteArray(g_versionText), version);
        QCOMPARE(g_versionText[sizeof g_versionText - 1], '\0');
    }

    void buildDateOfThisBuildParses()
    {
        int year = 0, month = 0, day = 0;
        ParseBuildDate(__DATE__, year, month, day);
        QVERIFY(year >= 20 && year < 100);
        QVERIFY(month >= 1 && month <= 12);
        QVERIFY(day >= 1 && day <= 31);
    }

    void sleepWithEventsKeepsHandlingEvents()
    {
        bool fired = false;
        QTimer::singleShot(50, [&fired] { fired = true; });
        QElapsedTimer timer;
        timer.start();
        sleepWithEvents(400);
        QVERIFY(fired);
        QVERIFY(timer.elapsed() >= 350);

        fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        sleepWithEvents(0); // returns without handling anything
        QVERIFY(!fired);
    }

    // One instance per title and X display: two spellings of one display share a lock.
    void instanceLockPath_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("otherDisplay");
        QTest::addColumn<QString>("otherTitle");
        QTest::addColumn<bool>("same");
        const QString english = QStringLiteral("Quorvel assistant");
        QTest::newRow("screen number") << ":0" << ":0.0" << english << true;
        QTest::newRow("host and screen") << "localhost:10.0" << "localhost:10" << english << true;
        QTest::newRow("other display") << ":0" << ":1" << english << false;
        QTest::newRow("other host") << "a:0" << "b:0" << english << false;
        QTest::newRow("other title") << ":0" << ":0" << "Quorvel助手" << false;
    }
    void instanceLockPath()
    {
        QFETCH(QString, display);
        QFETCH(QString, otherDisplay);
        QFETCH(QString, otherTitle);
        QFETCH(bool, same);
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLocal8Bit());
        const QString path = InstanceLockPath(QStringLiteral("Quorvel assistant"));
        qputenv("DISPLAY", otherDisplay.toLocal8Bit());
        const QString otherPath = InstanceLockPath(otherTitle);
        qputenv("DISPLAY", saved);
        QCOMPARE(path == otherPath, same);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
