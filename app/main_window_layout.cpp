/*
 * Builds the main window's look and behaviour once, from initialize. This covers the drop targets
 * and the global pointers to the list and the bin that other code uses. It also sets style sheets
 * chosen by language and font ratio, the tray icon and its menu, the fixed window size and the
 * records file's location. The large layout applies when g_fontScaleRatio is 3.0 or more, the same
 * threshold the tiles use for their size. Which buttons and tray actions appear depends on
 * g_isNewerSeries as it stands when this runs.
 */
#include "app/main_window.h"

#include "ui/app_globals.h"
#include "link/handover.h"
#include "platform/windows.h"
#include "ui/font_scale_ratio.h"
#include "ui_main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>

// Set by initUi to this window's list and bin; null until then.
ZListWidget* g_appListWidget = nullptr;
TrashWIdget* g_trashWidget = nullptr;

namespace {

const char kScrollBarStyle[] =
    "QScrollBar:vertical {background-color:transparent;  width: 15px; margin: 0px 0 0px 0;"
    "border-radius: 6px;border: none;}QScrollBar::handle:vertical {background: rgb(255,255,255);"
    "min-height: 100px;min-width:10px;margin: 2 px 2 px 2px 2px;border-radius:6px;border: solid;}"
    "QScrollBar::add-line:vertical {height: 0px;subcontrol-position: bottom;subcontrol-origin: "
    "margin;} QScrollBar::sub-line:vertical {height: 1px;subcontrol-position: top;"
    "subcontrol-origin: margin;}QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { "
    "border: 0px solid blue;width: 3px;height: 0px;}QScrollBar::add-page:vertical, "
    "QScrollBar::sub-page:vertical {background: none;}";

// The list's sheet; only the tiles' top padding differs in the large layout.
QString listStyle(bool large)
{
    // Example: the large layout gives tiles a top padding of 12px, the small layout 15px.
    return QStringLiteral(
               "QListWidget{padding-left:30px;padding-top:5px; padding-bottom:15px; "
               "padding-right:15px;border-image: url(:/Resource/images/background_5.png);}"
               "QListWidget::Item{padding-top:%1px; padding-bottom:10px; border:1px solid white; "
               "border-style:solid;border-radius:10px;}QListWidget::Item:hover{background:skyblue; }"
               "QListWidget::item:selected{color:white; border:2px solid white; "
               "border-style:solid;}QListWidget::item:selected:!active{border-width:2px; "
               "background-color:transparent }")
        .arg(large ? 12 : 15);
}

const char kTrayMenuStyle[] =
    "QMenu {background-color: white;border: 1px solid white;}QMenu::item {background-color: "
    "transparent;padding:12px 56px;margin:0px 4px;border-bottom:1px solid #DBDBDB;}"
    "QMenu::item:selected { background-color: #2dabf9;}";

} // namespace

void MainDialog::initUi()
{
    ui->Trash->setAcceptDrops(true);
    ui->widget->setAcceptDrops(true);
    // The list refuses drops itself, so drops over it pass to the window, whose dropEvent handles
    // them.
    ui->listWidget->setAcceptDrops(false);
    setAcceptDrops(true);

    comFailPromptShown = false;
    comOpenFailed = false;

    // From here on, the drop and tile code reach the list through this pointer.
    g_appListWidget = ui->listWidget;
    g_trashWidget = ui->Trash;

    ui->BottomWidget->setAttribute(Qt::WA_TranslucentBackground);
    // Setting window flags on an existing widget hides it until it is shown again.
    setWindowFlags(Qt::FramelessWindowHint);
    ui->maxButton->hide();
    ui->minButton->hide();

    FontScaleRatio::instance()->applyFont(QStringLiteral("Helvetica"), 12, ui->label);
    ui->Trash->setStyleSheet(QStringLiteral("image: url(:/Resource/icons/trash_close.png);"));
    ui->groupWidget->setStyleSheet(
        QStringLiteral("background-image: url(:/Resource/images/Background.png);"));

    // Only the Chinese interface replaces the sheets of these three widgets.
    if (g_isChineseUi) {
        ui->widget->setStyleSheet(QStringLiteral(
            "border-style:dashed;                                  border-color:#50A3F0;       "
            "         background-color:#FEFEEF;        border-radius:25px;        border-image: "
            "url(:/Resource/images/Add-space_ch.png);        background-color:transparent"));
        ui->checkButton->setStyleSheet(
            QStringLiteral("border-image: url(:/Resource/images/upkoad_btn_ch.png);"));
        ui->closeButton->setStyleSheet(
            QStringLiteral("border-image: url(:/Resource/images/close_bottom_ch.png)"));
    }
    ui->label->setText(g_isChineseUi ? QStringLiteral("Quorvel助手")
                                     : QStringLiteral("Quorvel assistant"));

    // The bar is created with the window as parent and then handed to the list, which takes it
    // over.
    auto* scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setStyleSheet(QLatin1String(kScrollBarStyle));
    ui->listWidget->setVerticalScrollBar(scrollBar);

    const bool large = g_fontScaleRatio >= 3.0;
    ui->listWidget->setStyleSheet(listStyle(large));

    // The older family shows the check button and hides the close button.
    if (!g_isNewerSeries.load(std::memory_order_acquire)) {
        ui->closeButton->hide();
        ui->checkButton->show();
    }

    // The tray icon is parented to the window, so it goes when the window does.
    _trayIcon = new QSystemTrayIcon(this);
    _trayIcon->setIcon(QIcon(g_isChineseUi ? QStringLiteral(":/Resource/images/logo_ch.png")
                                           : QStringLiteral(":/Resource/images/logo.png")));
    _trayIcon->setToolTip(g_appTitle);
    _trayIcon->setVisible(true);
    connect(_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(trayiconActivated(QSystemTrayIcon::ActivationReason)));
    // The program lives in the tray: closing its last visible window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    _trayMenu = new QMenu(this);
    _trayMenu->setStyleSheet(QLatin1String(kTrayMenuStyle));
    FontScaleRatio::instance()->applyFont(QStringLiteral("Helvetica"), 12, _trayMenu);

    // The English texts go through tr, while the Chinese ones are fixed strings.
    _quitAction = new QAction(g_isChineseUi ? QStringLiteral("退出") : tr("Exit"), this);
    _quitAction->setIcon(QIcon(QStringLiteral(":/Resource/icons/Exit_25px.png")));
    connect(_quitAction, SIGNAL(triggered()), this, SLOT(slot_quitAction()));
    _syncAction = new QAction(g_isChineseUi ? QStringLiteral("手动同步") : tr("Manual sync"), this);
    _syncAction->setIcon(QIcon(QStringLiteral(":/Resource/icons/Synchronize_25px.png")));
    connect(_syncAction, SIGNAL(triggered()), this, SLOT(slot_syncAction()));
    _clearAction =
        new QAction(g_isChineseUi ? QStringLiteral("手动清除") : tr("Manual clear"), this);
    _clearAction->setIcon(QIcon(QStringLiteral(":/Resource/icons/Clear_25px.png")));
    connect(_clearAction, SIGNAL(triggered()), this, SLOT(slot_clearAction()));

    // Exit joins the tray menu only on the older family.
    if (!g_isNewerSeries.load(std::memory_order_acquire))
        _trayMenu->addAction(_quitAction);
    _trayIcon->setContextMenu(_trayMenu);

    setWindowTitle(g_appTitle);
    qDebug() << "###########" << windowTitle();
    // A second start looks for this window by class and title.
    platform::registerTopLevelWindow(winId());

    // Example: a ratio of 3.2 gives an 875 by 1000 window, while 1.5 gives 735 by 840.
    if (large)
        setFixedSize(875, 1000);
    else
        setFixedSize(735, 840);

    // The per-user data folder follows the application name, which main sets to the title, so each
    // language has its own list file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    _recordsFile.setFileName(folder + QStringLiteral("/Records.ini"));
    // A missing file is created empty: opening it for writing creates it, and closing it at once
    // leaves it at zero bytes.
    if (!_recordsFile.exists()) {
        // The whole path: a fresh account may lack the parent folders as well.
        QDir().mkpath(folder);
        if (_recordsFile.open(QIODevice::WriteOnly))
            _recordsFile.close();
    }
}
