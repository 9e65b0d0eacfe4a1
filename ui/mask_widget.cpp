#include "ui/mask_widget.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<MaskWidget*> s_maskInstance{nullptr};

} // namespace

MaskWidget* MaskWidget::instance()
{
    static QMutex mutex;
    MaskWidget* mask = s_maskInstance.load(std::memory_order_acquire);
    if (mask != nullptr)
        return mask;
    QMutexLocker locker(&mutex);
    mask = s_maskInstance.load(std::memory_order_relaxed);
    if (mask == nullptr) {
        mask = new MaskWidget;
        s_maskInstance.store(mask, std::memory_order_release);
    }
    return mask;
}

MaskWidget::MaskWidget(QWidget* parent) : QWidget(parent)
{
    setWindowOpacity(0.3);
    setBgColor(QColor(0, 0, 0, 255));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    qApp->installEventFilter(this);
}

MaskWidget::~MaskWidget() = default;

void MaskWidget::setMainWidget(QWidget* mainWidget)
{
    if (_mainWidget != mainWidget)
        _mainWidget = mainWidget;
}

void MaskWidget::setDialogNames(QStringList dialogNames)
{
    if (_dialogNames != dialogNames)
        _dialogNames = dialogNames;
}

void MaskWidget::setBgColor(QColor bgColor)
{
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(bgColor));
    setPalette(palette);
}

void MaskWidget::setOpacity(double opacity)
{
    setWindowOpacity(opacity);
}

bool MaskWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (_dialogNames.contains(watched->objectName()))
            show();
    } else if (event->type() == QEvent::Hide) {
        if (_dialogNames.contains(watched->objectName()))
            hide();
    }
    return false;
}

void MaskWidget::showEvent(QShowEvent*)
{
    if (_mainWidget != nullptr)
        setGeometry(_mainWidget->geometry());
}

void MaskWidget::mousePressEvent(QMouseEvent* event)
{
    qDebug() << "MaskWidget::mousePressEvent";
    QWidget::mousePressEvent(event);
}
