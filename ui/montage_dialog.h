#pragma once

#include <QDialog>
#include <QPoint>

class Ui_MontageDialog;

// Shown when the display asks for the conferencing receiver and the list has no entry of
// that name: the user can bring up the main window to add it, open its download page or
// cancel. Frameless, always on top, moved by dragging its body; one instance lives as
// long as the main window.
class MontageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MontageDialog(QWidget* parent = nullptr);
    ~MontageDialog() override;

    void applyDialogFonts();

signals:
    void signal_showMainDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void on_activeButton_clicked();
    void on_installButton_clicked();
    void on_cancelButton_clicked();
    void on_closeButton_clicked();

private:
    Ui_MontageDialog* ui;
    QPoint _windowPos;
    QPoint _pressGlobalPos;
    QPoint _dragOffset;
    bool _opening = false; // the download page's opener has not answered yet
};
