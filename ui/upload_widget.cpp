#include "ui/upload_widget.h"

#include "common/log.h"
#include "link/link_manager.h"
#include "ui/app_globals.h"
#include "ui/mask_widget.h"
#include "ui/prompt.h"
#include "ui_upload_widget.h"

#include <QDebug>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

bool g_lastUploadSucceeded = false;

namespace {

constexpr int kFullCircle = 360 * 16;

const char kWaitingSheet[] = "background-color: rgb(56, 166, 223);color: rgb(255, 255, 255);"
                             "border-image: url(:/Resource/icons/upload.png);";
const char kSuccessSheet[] = "background-color: rgb(56, 166, 223);color: rgb(255, 255, 255);"
                             "border-image: url(:/Resource/icons/success.png);";

} // namespace

UploadWidget::UploadWidget(QWidget* parent) : QDialog(parent), ui(new Ui_UploadWidget)
{
    ui->setupUi(this);

    const int side = std::min(width(), height());
    const int r = side / 2 - 2;
    _outerRadius = r;
    _innerRadius = r - 7;
    _arcRadius = r - 7;
    _innerGradientRadius = r - 12;
    _center = QPointF((width() - 1) / 2, (height() - 1) / 2);

    _updateTimer = new QTimer(this);
    _updateTimer->setInterval(10);
    connect(_updateTimer, SIGNAL(timeout()), this, SLOT(updateWidget()));
    _updateTimer->start();
    _closeTimer = new QTimer(this);
    connect(_closeTimer, SIGNAL(timeout()), this, SLOT(closeTimerEvent()));
    _closeTimer2 = new QTimer(this);
    connect(_closeTimer2, SIGNAL(timeout()), this, SLOT(closeTimer2Event()));
    connect(this, SIGNAL(signal_closeUpload()), this, SLOT(slot_closeUpload()));

    ui->statusLabel->setStyleSheet(QLatin1String(kWaitingSheet));

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_TranslucentBackground);
    // Every transfer gets a dialog of its own; a closed one must not hear the next transfer.
    setAttribute(Qt::WA_DeleteOnClose);

    // The reports that name their transfer: several transfers can be under way one after
    // the other (a dialog closed with Escape leaves its transfer running).
    connect(PUB_SS, SIGNAL(SignalTransferCurrentPkgNum(int, int)), this, SLOT(SoltTransferCurrentPkgNum(int, int)));
    connect(PUB_SS, SIGNAL(SignalTransferTotalPkgNum(int, int)), this, SLOT(SoltTransferTotalPkgNum(int, int)));
    connect(PUB_SS, SIGNAL(SignalTransferEnded(int, int)), this, SLOT(SoltTransferEnded(int, int)));
}

void UploadWidget::followTransfer(int transfer)
{
    _transfer = transfer;
}

bool UploadWidget::isOwnTransfer(int transfer)
{
    // A later hand-over replaced this one before the protocol thread took it: the list it
    // carried never goes out, and no report of its own will come.
    if (_transfer != 0 && transfer > _transfer && !_transferSucceeded && !_failurePromptShown)
        SoltSendFileToAndroidFailed();
    return transfer == _transfer;
}

void UploadWidget::SoltTransferTotalPkgNum(int transfer, int counts)
{
    if (isOwnTransfer(transfer))
        SoltTotalPkgNum(counts);
}

void UploadWidget::SoltTransferCurrentPkgNum(int transfer, int currentCounts)
{
    if (isOwnTransfer(transfer))
        SoltCurrentPkgNum(currentCounts);
}

void UploadWidget::SoltTransferEnded(int transfer, int status)
{
    if (!isOwnTransfer(transfer) || _failurePromptShown)
        return;
    if (status != 0) {
        SoltSendFileToAndroidFailed();
        return;
    }
    _transferSucceeded = true;
    // The end was acknowledged after every packet: the ring is full whatever it was told.
    _value = _maximum;
    update();
    if (_okShownLongEnough)
        close();
}

UploadWidget::~UploadWidget()
{
    delete ui;
}

void UploadWidget::setRange(double minimum, double maximum)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
    _minimum = minimum;
    _maximum = maximum;
    _value = std::clamp(_value, _minimum, _maximum);
    update();
}

void UploadWidget::setMaximum(double maximum)
{
    _maximum = maximum;
    if (_minimum > _maximum)
        std::swap(_minimum, _maximum);
    _value = std::clamp(_value, _minimum, _maximum);
    update();
}

void UploadWidget::SoltTotalPkgNum(int counts)
{
    WriteLog("UploadWidget::SoltTotalPkgNum", 6, "SET UPLOAD MAX:(%d) ", counts);
    setRange(0, counts);
    setMaximum(counts);
}

void UploadWidget::SoltCurrentPkgNum(int currentCounts)
{
    WriteLog("UploadWidget::SoltCurrentPkgNum", 6, "SET UPLOAD CURRENT: (%d)", currentCounts);
    if (_minimum <= currentCounts && currentCounts <= _maximum)
        _value = currentCounts;
    update();
}

void UploadWidget::updateWidget()
{
    update();
}

int UploadWidget::textPixelSize(double fontScaleRatio)
{
    const double base = fontScaleRatio >= 2.5 ? 48 : 36;
    // The ratio divides font sizes only when it was measured.
    return fontScaleRatio > 0 ? qRound(base / fontScaleRatio) : qRound(base);
}

UploadPaintFigures UploadWidget::paintFigures() const
{
    UploadPaintFigures figures;
    figures.sectorStart = static_cast<int>(_startAngle * 16);
    if (_maximum == 0) {
        // No unit to measure by: the empty transfer is complete, the ring all white.
        figures.sectorSpan = -kFullCircle;
    } else {
        const double degreesPerUnit = 360 / _maximum;
        figures.sectorSpan = static_cast<int>(-16 * _value * degreesPerUnit - 1.6 * degreesPerUnit);
    }
    figures.complete = _value == _maximum;
    if (figures.complete) {
        figures.text = tr("OK");
    } else {
        const int percent = static_cast<int>(_value / _maximum * 100);
        figures.text = tr("%1").arg(percent) + tr("%");
    }
    figures.textPixelSize = textPixelSize(g_fontScaleRatio);
    figures.textBox = QRectF(QPointF(_center.x() - width() / 3 + 5, _center.y() - height() / 4),
                             QPointF(_center.x() + width() / 3, _center.y()));
    return figures;
}

void UploadWidget::paintEvent(QPaintEvent* event)
{
    const UploadPaintFigures figures = paintFigures();
    _degreesPerUnit = _maximum == 0 ? 0 : 360 / _maximum;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Without a compositing manager what is left transparent shows black: the corners get
    // what the mask shows there instead.
    MaskWidget::instance()->paintCoveredLook(&painter, geometry());

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Qt::gray));
    painter.drawPie(QRectF(_center.x() - _outerRadius, _center.y() - _outerRadius, 2 * _outerRadius,
                           2 * _outerRadius),
                    0, kFullCircle);
    painter.restore();

    painter.save();
    painter.setPen(Qt::NoPen);
    QRadialGradient sectorGradient(_center, _arcRadius, _center);
    sectorGradient.setColorAt(1.0, Qt::white);
    painter.setBrush(sectorGradient);
    const double sectorRadius = 1.1 * _arcRadius;
    painter.drawPie(QRectF(_center.x() - sectorRadius, _center.y() - sectorRadius, 2 * sectorRadius,
                           2 * sectorRadius),
                    figures.sectorStart, figures.sectorSpan);
    painter.restore();

    painter.save();
    painter.setPen(Qt::NoPen);
    const QPointF middle = rect().center();
    QRadialGradient discGradient(middle, _innerGradientRadius, middle);
    discGradient.setColorAt(1.0, QColor(QStringLiteral("#38a6df")));
    painter.setBrush(discGradient);
    painter.drawEllipse(QRectF(_center.x() - _innerRadius, _center.y() - _innerRadius, 2 * _innerRadius,
                               2 * _innerRadius));
    painter.restore();

    painter.save();
    QFont font;
    font.setFamily(QStringLiteral("Helvetica"));
    font.setPixelSize(figures.textPixelSize);
    font.setWeight(75);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(figures.textBox, Qt::AlignCenter, figures.text);
    if (figures.complete) {
        ui->statusLabel->setStyleSheet(QLatin1String(kSuccessSheet));
        update();
        emit signal_closeUpload();
    }
    painter.restore();

    painter.end();
    QDialog::paintEvent(event);
}

void UploadWidget::slot_closeUpload()
{
    if (!_closeStarted)
        _closeTimer2->start(1000);
    _closeStarted = true;
}

void UploadWidget::closeTimer2Event()
{
    qDebug() << "uploading moudle:Send file success to close.";
    // Success waits for the end report, which decides on its own when it comes later: no
    // events need handling here first.
    if (_failurePromptShown)
        return;
    _closeTimer2->stop();
    // "OK" comes with the last packet; the end of the transfer can still fail after it.
    _okShownLongEnough = true;
    if (_transferSucceeded)
        close();
}

void UploadWidget::done(int result)
{
    // Every way of closing ends here (the second of "OK" over, Escape, the window's close):
    // what the display acknowledged stays a success however the dialog goes. Before the end
    // nothing is known, so an early Escape records nothing.
    if (_transferSucceeded && !_failurePromptShown) {
        g_lastUploadSucceeded = true;
        qDebug() << "uploading moudle: upload status-> " << (g_lastUploadSucceeded ? "true" : "false");
    }
    QDialog::done(result);
}

void UploadWidget::closeTimerEvent()
{
    qDebug() << "uploading moudle: Send file failed to close.";
    close();
}

void UploadWidget::SoltSendFileToAndroidFailed()
{
    WriteLog("UploadWidget::SoltSendFileToAndroidFailed", 6, "SEND FILE TO ANDROID FAILED: (SLOT)");
    qDebug() << "SEND FILE TO ANDROID FAILED: (SLOT)";
    if (!_failurePromptShown) {
        ShowPrompt(-2, QStringLiteral("应用上传失败。  "),
                   tr("Quorvel assistant failed to send the data to the smart system .  "), 60, this);
    }
    _failurePromptShown = true;
    // The last packet may already have shown "OK": the transfer still failed.
    _closeTimer2->stop();
    close();
}

void UploadWidget::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
}
