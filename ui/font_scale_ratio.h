#pragma once

#include <QObject>
#include <QString>

class QWidget;

// How much larger than at its design scale the system draws text: the width of "Q" in
// Courier New at 1000 points, over 800 pixels.
double MeasureFontScaleRatio();

// Divides font sizes by the measured ratio, so that texts keep their pixel size when the
// system's text scaling grows. One instance, created on first use, never destroyed.
class FontScaleRatio : public QObject
{
    Q_OBJECT

public:
    static FontScaleRatio* instance();

    double computeRatio();

    // Sets family and, when the ratio is positive, pointSize / ratio (rounded) on widget.
    void applyFont(const QString& family, int pointSize, QWidget* widget);

private:
    explicit FontScaleRatio(QObject* parent = nullptr);

    double _ratio = 0.0;
};
