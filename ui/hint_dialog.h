#pragma once

#include <QDialog>
#include <QPoint>

class Ui_HintDialog;

// The prompt: a frameless, always-on-top tool window with an icon, one line of text and
// an OK button. Kind 0 information, 1 question, 2 error, anything else a warning titled
// with the program title.
class HintDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HintDialog(QWidget* parent = nullptr);
    ~HintDialog() override;

    // Icon and window title for kind; the text on one line, as plain text (it may hold names
    // from the list, the display or a file); width = text width + 100.
    void setInfo(const QString& text, int kind);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void on_okButton_clicked();
    void on_closeButton_clicked();
    void on_cancelButton_clicked();

private:
    Ui_HintDialog* ui;
    QPoint _windowPos;
    QPoint _pressGlobalPos;
    QPoint _dragOffset;
};
