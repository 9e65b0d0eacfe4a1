#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPainter;
class QTimer;

// The darkened veil over the main window while one of the named windows (the upload
// progress dialog) is on screen. It watches every object's Show and Hide events through an
// application-wide filter. One instance, created on first use, never destroyed.
// With a compositing manager the window is plain black at its window opacity; without one
// the window system would show it solid black, so it paints what it covers, darkened.
class MaskWidget : public QWidget
{
    Q_OBJECT

public:
    static MaskWidget* instance();

    explicit MaskWidget(QWidget* parent = nullptr);
    ~MaskWidget() override;

    // Paints what the mask shows within screenRect (screen coordinates) at the painter's
    // origin, for a window in front of it that cannot be translucent. False, painting
    // nothing, when the mask is hidden or the window system composites.
    bool paintCoveredLook(QPainter* painter, const QRect& screenRect) const;

public slots:
    void setMainWidget(QWidget* mainWidget);
    void setDialogNames(QStringList dialogNames);
    void setBgColor(QColor bgColor);
    void setOpacity(double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void followCompositing();
    void grabMainWidget();

private:
    void paintLook(QPainter* painter) const;

    // Guarded: a main window destroyed before the mask leaves no dangling pointer.
    QPointer<QWidget> _mainWidget;
    QStringList _dialogNames;
    // What the mask covers, taken while it is shown without a compositing manager.
    QPixmap _covered;
    bool _opaqueLook = false;
    QTimer* _compositingTimer = nullptr;
    QTimer* _regrabTimer = nullptr;
};
