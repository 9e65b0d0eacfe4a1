#include "ui/mask_widget.h"

#include "platform/compositing.h"
#include "ui/screen_grab.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<MaskWidget*> s_maskInstance{nullptr};

// How soon a compositing manager that starts or stops while the mask is up is followed.
constexpr int kCompositingCheckMs = 200;
// The main window is grabbed again at most this often while it changes under the mask.
constexpr int kRegrabMs = 50;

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
    _compositingTimer = new QTimer(this);
    _compositingTimer->setInterval(kCompositingCheckMs);
    connect(_compositingTimer, SIGNAL(timeout()), this, SLOT(followCompositing()));
    _regrabTimer = new QTimer(this);
    _regrabTimer->setSingleShot(true);
    _regrabTimer->setInterval(kRegrabMs);
    connect(_regrabTimer, SIGNAL(timeout()), this, SLOT(grabMainWidget()));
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
        if (_dialogNames.contains(watched->objectName())) {
            show();
            // Without a window manager windows stay in the order they were made: the mask,
            // made here the first time, would cover the window that brought it.
            if (watched->isWidgetType())
                static_cast<QWidget*>(watched)->raise();
        }
    } else if (event->type() == QEvent::Hide) {
        if (_dialogNames.contains(watched->objectName()))
            hide();
    } else if (event->type() == QEvent::UpdateRequest) {
        // The main window changed under an opaque mask: show the change, as a compositor would.
        if (_opaqueLook && watched == _mainWidget.data() && isVisible() && !_regrabTimer->isActive())
            _regrabTimer->start();
    }
    return false;
}

void MaskWidget::showEvent(QShowEvent*)
{
    if (_mainWidget != nullptr)
        setGeometry(_mainWidget->geometry());
    // Taken whatever the compositing, so that a compositing manager that stops while the
    // mask is up leaves something to show.
    if (_mainWidget != nullptr && _mainWidget->isVisible() && _mainWidget->geometry() == geometry()) {
        _covered = _mainWidget->grab();
    } else {
        // The mask is not on the screen yet, so the screen there is what it covers.
        _covered = grabScreenArea(geometry());
    }
    _opaqueLook = !platform::compositingManagerRunning();
    _compositingTimer->start();
}

void MaskWidget::hideEvent(QHideEvent*)
{
    _compositingTimer->stop();
    _regrabTimer->stop();
    _covered = QPixmap();
}

void MaskWidget::followCompositing()
{
    const bool opaque = !platform::compositingManagerRunning();
    if (opaque == _opaqueLook)
        return;
    _opaqueLook = opaque;
    // Once the compositor has gone the screen shows the mask itself: only the main window
    // can say what lies under it.
    if (opaque)
        grabMainWidget();
    update();
}

void MaskWidget::grabMainWidget()
{
    if (_mainWidget == nullptr || !_mainWidget->isVisible())
        return;
    _covered = _mainWidget->grab();
    update();
}

void MaskWidget::paintLook(QPainter* painter) const
{
    painter->drawPixmap(0, 0, _covered);
    painter->setOpacity(windowOpacity());
    painter->fillRect(rect(), palette().window());
}

void MaskWidget::paintEvent(QPaintEvent*)
{
    // Composited, the window's own colour at the window's opacity is the whole look.
    if (!_opaqueLook)
        return;
    QPainter painter(this);
    paintLook(&painter);
}

bool MaskWidget::paintCoveredLook(QPainter* painter, const QRect& screenRect) const
{
    if (!isVisible() || !_opaqueLook)
        return false;
    painter->save();
    painter->translate(geometry().topLeft() - screenRect.topLeft());
    paintLook(painter);
    painter->restore();
    return true;
}

void MaskWidget::mousePressEvent(QMouseEvent* event)
{
    qDebug() << "MaskWidget::mousePressEvent";
    QWidget::mousePressEvent(event);
}
