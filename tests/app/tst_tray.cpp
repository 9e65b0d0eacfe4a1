// The tray icon in a real tray host (trayer) on the test's X server.
#include "app/main_window.h"
#include "tests/support/child_process.h"
#include "tests/support/widget_test_env.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

namespace {

void clickAt(const QPoint& point, int button)
{
    runToEnd(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
              QStringLiteral("click"), QString::number(button)},
             10000);
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

    ChildProcess m_trayHost;

private slots:
    void initTestCase()
    {
        prepareUiTestEnvironment();
        useLanguage(false);
        m_trayHost.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY(m_trayHost.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    }

    void cleanupTestCase()
    {
        m_trayHost.kill();
        m_trayHost.waitForFinished(5000);
    }

    void iconSitsInTheTrayAndAClickShowsTheWindow()
    {
        MainDialog window;
        window.showMinimized();
        window.hide();
        auto* tray = window.findChild<QSystemTrayIcon*>();
        QVERIFY(tray != nullptr);
        QVERIFY(tray->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!tray->geometry().isEmpty(), 15000);
        QCOMPARE(tray->contextMenu()->actions().size(), 1);
        QCOMPARE(tray->contextMenu()->actions().at(0)->text(), QStringLiteral("Exit"));

        // The tray host may still move the icon while it lays itself out after embedding
        // it, so a click can miss; aim again at the current place until the menu opens.
        for (int attempt = 0; attempt < 10; ++attempt) {
            clickAt(tray->geometry().center(), 3);
            if (QTest::qWaitFor([&] { return tray->contextMenu()->isVisible(); }, 1500))
                break;
        }
        QVERIFY(tray->contextMenu()->isVisible());
        QVERIFY(!window.isVisible());
        tray->contextMenu()->hide();

        clickAt(tray->geometry().center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
        QCOMPARE(window.size(), QSize(735, 840));
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
