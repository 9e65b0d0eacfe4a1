/*
 * Builds the about dialog from its form and sizes its fonts by the global font scale ratio. It
 * fills in the title, version and notice in the interface language. The frameless window is
 * dragged through the shared press and move helpers.
 */
#include "ui/about_dialog.h"

#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/font_scale_ratio.h"
#include "ui_about_dialog.h"

#include <QFontMetrics>
#include <QTextCodec>

namespace {

// Shown in both languages; the form holds the same text, from which the width is measured.
const char kNoticeText[] = "Shows the applications of this PC on the display.";

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_AboutDialog), _windowPos(0, 0), _pressGlobalPos(0, 0),
      _dragOffset(0, 0)
{
    ui->setupUi(this);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    FontScaleRatio::instance()->applyFont(QStringLiteral("Helvetica"), 12, ui->titleLabel);

    // Truncated, not rounded like the prompt's: this dialog's texts come out a point smaller
    // at some ratios.
    QFont textFont;
    textFont.setFamily(QStringLiteral("Helvetica"));
    // The point size is 14 divided by the ratio, truncated: ratio 1.5 gives 9.33, so 9.
    textFont.setPointSize(int(14.0 / g_fontScaleRatio));
    ui->versionLabel->setFont(textFont);
    ui->copyrightLabel->setFont(textFont);
    ui->okButton->setFont(textFont);

    // The width is measured from the form's text, before the notice is set, in the text font, plus
    // 60 pixels. The height is kept.
    resize(QFontMetrics(textFont).horizontalAdvance(ui->copyrightLabel->text()) + 60, height());

    QString version = QString::fromLatin1(g_versionText);
    version.chop(2); // the closing "-D"

    const QString notice = QString::fromUtf8(kNoticeText);
    if (g_isChineseUi) {
        ui->titleLabel->setText(QStringLiteral("Quorvel助手"));
        ui->copyrightLabel->setText(notice);
        ui->versionLabel->setText(QStringLiteral("Quorvel助手 : Version ") + version);
        ui->okButton->setText(QStringLiteral("确定"));
    } else {
        ui->copyrightLabel->setText(notice);
        ui->titleLabel->setText(QStringLiteral("Quorvel assistant"));
        ui->versionLabel->setText(QStringLiteral("Quorvel assistant : Version ") + version);
    }
    // As a frameless tool window kept above others, it has no title bar, so the mouse handlers
    // below are the only way to move it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::mousePressEvent(QMouseEvent* event)
{
    // The press stores the cursor's offset inside the window. Each later move keeps that offset.
    beginBodyDrag(this, event, _windowPos, _pressGlobalPos, _dragOffset);
}

void AboutDialog::mouseMoveEvent(QMouseEvent* event)
{
    continueBodyDrag(this, event, _dragOffset);
}

void AboutDialog::on_closeButton_clicked()
{
    close();
}

void AboutDialog::on_okButton_clicked()
{
    close();
}
