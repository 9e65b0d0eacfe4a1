/*
 * Measures once how wide text is drawn at a large fixed size and keeps that ratio in a lazily
 * created singleton, which widgets ask to divide their point sizes by. The constructor measures,
 * so the instance holds a ratio from its first use; computeRatio measures again and stores the new
 * value.
 */
#include "ui/font_scale_ratio.h"

#include <QFont>
#include <QFontMetrics>
#include <QMutex>
#include <QWidget>

#include <atomic>

double MeasureFontScaleRatio()
{
    QFont font;
    font.setFamily(QStringLiteral("Courier New"));
    font.setPointSize(1000);
    const int width = QFontMetrics(font).horizontalAdvance(QLatin1Char('Q'));
    return double(width) / 800.0;
}

FontScaleRatio::FontScaleRatio(QObject* parent) : QObject(parent)
{
    _ratio = computeRatio();
}

FontScaleRatio* FontScaleRatio::instance()
{
    static QMutex s_mutex;
    static std::atomic<FontScaleRatio*> s_instance{nullptr};
    // The unlocked acquire load serves every call after the first; the second check under the lock
    // keeps two racing first callers from building two instances.
    if (FontScaleRatio* existing = s_instance.load(std::memory_order_acquire))
        return existing;
    QMutexLocker lock(&s_mutex);
    if (s_instance.load(std::memory_order_relaxed) == nullptr)
        s_instance.store(new FontScaleRatio, std::memory_order_release);
    return s_instance.load(std::memory_order_relaxed);
}

double FontScaleRatio::computeRatio()
{
    _ratio = MeasureFontScaleRatio();
    return _ratio;
}

void FontScaleRatio::applyFont(const QString& family, int pointSize, QWidget* widget)
{
    QFont font;
    font.setFamily(family);
    // A ratio of 0 or below leaves the font's default point size; 12 points at ratio 1.5 become 8.
    if (_ratio > 0)
        font.setPointSize(qRound(double(pointSize) / _ratio));
    widget->setFont(font);
}
