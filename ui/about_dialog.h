#pragma once

#include <QDialog>
#include <QPoint>

class Ui_AboutDialog;

// The about dialog: program title, version and a notice line; a frameless, always-on-top
// tool window moved by dragging its body.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void on_closeButton_clicked();
    void on_okButton_clicked();

private:
    Ui_AboutDialog* ui;
    QPoint _windowPos;
    QPoint _pressGlobalPos;
    QPoint _dragOffset;
};
