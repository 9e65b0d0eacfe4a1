#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The darkened veil over the main window while one of the named windows (the upload
// progress dialog) is on screen. It watches every object's Show and Hide events through an
// application-wide filter. One instance, created on first use, never destroyed.
class MaskWidget : public QWidget
{
    Q_OBJECT

public:
    static MaskWidget* instance();

    explicit MaskWidget(QWidget* parent = nullptr);
    ~MaskWidget() override;

public slots:
    void setMainWidget(QWidget* mainWidget);
    void setDialogNames(QStringList dialogNames);
    void setBgColor(QColor bgColor);
    void setOpacity(double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Guarded: a main window destroyed before the mask leaves no dangling pointer.
    QPointer<QWidget> _mainWidget;
    QStringList _dialogNames;
};
