/*
 * Builds the one-line prompt window, sets its fonts and language-dependent texts, and lets setInfo
 * choose the icon, title, text and width for each kind. Every button closes the window. Dragging
 * the body moves it through the shared drag helpers, with the drag state kept in the dialog's own
 * point fields.
 */
#include "ui/hint_dialog.h"

#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/font_scale_ratio.h"
#include "ui_hint_dialog.h"

#include <QFontMetrics>

HintDialog::HintDialog(QWidget* parent) : QDialog(parent), ui(new Ui_HintDialog)
{
    ui->setupUi(this);
    FontScaleRatio::instance()->applyFont(QStringLiteral("Helvetica"), 12, ui->titleLabel);

    QFont textFont;
    textFont.setFamily(QStringLiteral("Helvetica"));
    // Sized from the global ratio rather than through the singleton used for the title: at ratio
    // 1.4, 14 points become 10.
    textFont.setPointSize(qRound(14.0 / g_fontScaleRatio));
    ui->textLabel->setFont(textFont);
    ui->okButton->setFont(textFont);

    // Only OK is offered; the cancel button stays hidden even though it still gets its label
    // below.
    ui->cancelButton->hide();
    if (g_isChineseUi) {
        ui->titleLabel->setText(g_appTitle);
        ui->okButton->setText(QStringLiteral("确定"));
        ui->cancelButton->setText(QStringLiteral("取消"));
    } else {
        ui->titleLabel->setText(QStringLiteral("Quorvel assistant"));
    }
    ui->iconLabel->setStyleSheet(QStringLiteral("border-image: url(:Resource/images/info.png);"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

HintDialog::~HintDialog()
{
    delete ui;
}

void HintDialog::setInfo(const QString& text, int kind)
{
    switch (kind) {
    case 0:
        ui->iconLabel->setStyleSheet(QStringLiteral("border-image: url(:Resource/images/info.png);"));
        setWindowTitle(QStringLiteral("Prompt"));
        break;
    case 1:
        ui->iconLabel->setStyleSheet(
            QStringLiteral("border-image: url(:Resource/images/question.png);"));
        setWindowTitle(QString());
        break;
    case 2:
        ui->iconLabel->setStyleSheet(
            QStringLiteral("border-image: url(:Resource/images/warning.png);"));
        setWindowTitle(QStringLiteral("Error"));
        break;
    default:
        ui->iconLabel->setStyleSheet(
            QStringLiteral("border-image: url(:Resource/images/warning.png);"));
        // Any kind other than 0, 1 or 2 lands here, such as the -2 the upload failure passes, with
        // the warning icon and the program title.
        setWindowTitle(g_isChineseUi ? g_appTitle : QStringLiteral("Quorvel assistant"));
        break;
    }
    // The leading space exists only in the label; the width below measures the text without it.
    ui->textLabel->setText(QLatin1Char(' ') + text);

    QFont measureFont;
    measureFont.setPointSize(qRound(16.0 / g_fontScaleRatio));
    // Measured at a scaled 16 points, larger than the label's 14, plus 100 pixels: text 300 pixels
    // wide gives a 400-pixel dialog, with its height kept.
    resize(QFontMetrics(measureFont).horizontalAdvance(text) + 100, height());
}

void HintDialog::mousePressEvent(QMouseEvent* event)
{
    // The press stores the offset that every following move handler needs to keep the held point
    // under the cursor.
    beginBodyDrag(this, event, _windowPos, _pressGlobalPos, _dragOffset);
}

void HintDialog::mouseMoveEvent(QMouseEvent* event)
{
    continueBodyDrag(this, event, _dragOffset);
}

void HintDialog::on_okButton_clicked()
{
    close();
}

void HintDialog::on_closeButton_clicked()
{
    close();
}

void HintDialog::on_cancelButton_clicked()
{
    close();
}
