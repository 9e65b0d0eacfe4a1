#pragma once

#include <QDialog>
#include <QPointF>
#include <QRectF>
#include <QString>

class QTimer;
class Ui_UploadWidget;

// Set by a progress dialog whose transfer ended in success; the drop reads and clears it.
extern bool g_lastUploadSucceeded;

// What one paint of the progress dialog draws, worked out from its range and value.
struct UploadPaintFigures {
    int sectorStart = 0; // sixteenths of a degree, counter-clockwise from 3 o'clock
    int sectorSpan = 0;  // sixteenths of a degree; negative: clockwise
    QString text;        // "p%", or "OK" at the maximum
    bool complete = false;
    int textPixelSize = 0;
    QRectF textBox;
};

// The circular upload progress dialog: frameless, application-modal, 150 by 150. It follows
// one transfer (followTransfer) through the link manager's reports that name it, shows "OK"
// at the maximum and, once the transfer has ended in success, closes itself at least a
// second after "OK"; a failure at any stage shows one prompt and closes it at once. Closed
// in any other way (Escape), it records the success only when the end has come.
// Closing destroys it, so a later transfer's signals never reach it.
class UploadWidget : public QDialog
{
    Q_OBJECT

public:
    explicit UploadWidget(QWidget* parent = nullptr);
    ~UploadWidget() override;

    UploadPaintFigures paintFigures() const;

    // The transfer to follow: the sequence number its hand-over returned. Reports of any
    // other transfer are ignored; before this is called, all of them are.
    void followTransfer(int transfer);

    // Pixel size of the percentage for a font scale ratio.
    static int textPixelSize(double fontScaleRatio);

signals:
    void signal_closeUpload();
    void signal_failedToUpload();

public slots:
    void SoltTotalPkgNum(int counts);
    void SoltCurrentPkgNum(int currentCounts);
    void SoltSendFileToAndroidFailed();
    void closeTimerEvent();
    void closeTimer2Event();
    void slot_closeUpload();
    void SoltTransferTotalPkgNum(int transfer, int counts);
    void SoltTransferCurrentPkgNum(int transfer, int currentCounts);
    void SoltTransferEnded(int transfer, int status);
    void done(int result) override;

private slots:
    void updateWidget();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setRange(double minimum, double maximum);
    void setMaximum(double maximum);
    bool isOwnTransfer(int transfer);

    Ui_UploadWidget* ui;
    QTimer* _closeTimer = nullptr;
    QTimer* _closeTimer2 = nullptr;
    bool _closeStarted = false;
    bool _failurePromptShown = false;
    double _minimum = 0;
    double _maximum = 100;
    double _startAngle = 90;
    QPointF _center;
    double _value = 0;
    double _innerRadius = 0;
    double _outerRadius = 0;
    double _degreesPerUnit = 0;
    double _arcRadius = 0;
    double _innerGradientRadius = 0;
    QTimer* _updateTimer = nullptr;
    int _transfer = 0;             // hand-over sequences start at 1
    bool _transferSucceeded = false;
    bool _okShownLongEnough = false; // the success close waits only for the transfer's end
};
