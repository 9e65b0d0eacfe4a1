/*
 * Sets up a frameless dialog with scaled fonts, localized texts and a restyled vertical scroll
 * bar, then waits for one of four buttons. Activate emits a signal asking for the main window and
 * closes. Install opens the configured download address asynchronously and closes only once the
 * opener reports success. Cancel and close simply close. Dragging the body moves the dialog
 * through the shared drag helpers.
 */
#include "ui/montage_dialog.h"

#include "common/config.h"
#include "platform/shell.h"
#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/font_scale_ratio.h"
#include "ui_montage_dialog.h"

#include <QDebug>
#include <QScrollBar>
#include <QUrl>

namespace {

// Style for the text box's replacement scroll bar: a narrow grey bar with 1-pixel step buttons and
// a darker handle on hover.
const char kScrollBarStyle[] =
    "QScrollBar:vertical { max-width: 16px; background: transparent; padding-top: 2px; "
    "padding-bottom:2px; }"
    "QScrollBar::handle:vertical { width: 16px; min-height: 30px; background: rgb(190, 190, 190); }"
    "QScrollBar::handle:vertical:hover { background: rgb(170, 170, 170); }"
    "QScrollBar::sub-line:vertical { height: 1px; width: 1px; background: rgb(220, 220, 220); "
    "subcontrol-position: top; }"
    "QScrollBar::add-line:vertical { height: 1px; width: 1px; background: rgb(220, 220, 220); "
    "subcontrol-position: bottom; }"
    "QScrollBar::sub-line:vertical:hover { background: rgb(190, 190, 190); }"
    "QScrollBar::add-line:vertical:hover { background: rgb(190, 190, 190); }"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical { background: rgb(220, 220, 220); }";

} // namespace

MontageDialog::MontageDialog(QWidget* parent) : QDialog(parent), ui(new Ui_MontageDialog)
{
    ui->setupUi(this);
    FontScaleRatio::instance()->applyFont(QStringLiteral("Helvetica"), 12, ui->titleLabel);
    applyDialogFonts();

    // Only the Chinese texts are set here; otherwise the texts from the form stay as they are.
    if (g_isChineseUi) {
        ui->titleLabel->setText(g_appTitle);
        ui->activeButton->setText(QStringLiteral("激活Quorvel助手"));
        ui->installButton->setText(QStringLiteral("安装Montage"));
        ui->cancelButton->setText(QStringLiteral("取消"));
        ui->plainTextEdit->setPlainText(
            QStringLiteral("激活Montage失败，请手动添加到Quorvel助手。\n如果没有安装,请先安装。"));
    }
    // Set before the dialog is ever shown, since changing window flags hides a visible window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // Parented to the dialog, then handed to the text box, which takes it over as its own vertical
    // bar.
    auto* scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    ui->plainTextEdit->setVerticalScrollBar(scrollBar);
}

MontageDialog::~MontageDialog()
{
    delete ui;
}

void MontageDialog::applyDialogFonts()
{
    FontScaleRatio* fonts = FontScaleRatio::instance();
    const QString family = QStringLiteral("Helvetica");
    // The dialog's 12-point font reaches children that have no font of their own; the text box and
    // the three buttons are raised to 13.
    fonts->applyFont(family, 12, this);
    fonts->applyFont(family, 13, ui->plainTextEdit);
    fonts->applyFont(family, 13, ui->cancelButton);
    fonts->applyFont(family, 13, ui->activeButton);
    fonts->applyFont(family, 13, ui->installButton);
}

void MontageDialog::mousePressEvent(QMouseEvent* event)
{
    beginBodyDrag(this, event, _windowPos, _pressGlobalPos, _dragOffset);
}

void MontageDialog::mouseMoveEvent(QMouseEvent* event)
{
    continueBodyDrag(this, event, _dragOffset);
}

void MontageDialog::on_activeButton_clicked()
{
    // Emitted before closing; whoever receives the signal decides how the main window comes up.
    emit signal_showMainDialog();
    close();
}

void MontageDialog::on_installButton_clicked()
{
    // A second click while the opener has not answered would open the page twice.
    if (_opening)
        return;
    // Cleared only in the callback, so a failed open lets a later click try again.
    _opening = true;
    // No address configured gives an empty URL, which nothing opens.
    const QUrl url(montageDownloadUrl, QUrl::TolerantMode);
    platform::openUrlAsync(url, this, [this](int result) {
        _opening = false;
        // Results above 32 count as success and close the dialog; any other result leaves it open
        // for another try.
        if (result > 32) {
            qDebug() << "Open Success.";
            close();
        } else {
            qDebug() << "Open Failed.";
        }
    });
}

void MontageDialog::on_cancelButton_clicked()
{
    close();
}

void MontageDialog::on_closeButton_clicked()
{
    close();
}
