// Draws every picture of the resource tree in one flat style: white and two blues.
// Usage: draw_resources <resources folder>   (needs Helvetica.ttf in that folder and the
// WenQuanYi Micro Hei font installed for the Chinese words).

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor kBlue(0x00, 0x86, 0xe5);
const QColor kLightBlue(0x38, 0xa6, 0xdf);
const QColor kWhite(Qt::white);

QString g_latinFamily;
const QString kChineseFamily = QStringLiteral("WenQuanYi Micro Hei");

QDir g_outDir;
int g_failures = 0;

using Drawing = std::function<void(QPainter&, const QRectF&)>;

void draw(const QString& relativePath, int width, int height, const Drawing& body)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        body(p, QRectF(0, 0, width, height));
    }
    const QString path = g_outDir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

QPen roundPen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QFont textFont(bool chinese, qreal pixelSize, bool bold)
{
    QFont f(chinese ? kChineseFamily : g_latinFamily);
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void centredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// An arrowhead whose tip is at `tip`, pointing along `angleDegrees` (0 = right, y downwards).
void arrowHead(QPainter& p, const QPointF& tip, qreal angleDegrees, qreal size,
               const QColor& colour)
{
    const qreal a = qDegreesToRadians(angleDegrees);
    const QPointF back(-qCos(a) * size, -qSin(a) * size);
    const QPointF side(-qSin(a) * size * 0.6, qCos(a) * size * 0.6);
    QPolygonF head;
    head << tip << tip + back + side << tip + back - side;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// Two arcs chasing each other round the centre: the sync sign.
void syncArrows(QPainter& p, const QRectF& area, const QColor& colour)
{
    const qreal side = qMin(area.width(), area.height());
    const qreal stroke = qMax(1.5, side / 10.0);
    const qreal head = side * 0.22;
    const qreal r = side / 2.0 - head * 0.7;
    const QPointF c = area.center();
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setPen(roundPen(colour, stroke));
    p.setBrush(Qt::NoBrush);
    // Qt's arcs run counter-clockwise from 3 o'clock, in sixteenths of a degree.
    p.drawArc(ring, 30 * 16, 130 * 16);
    p.drawArc(ring, 210 * 16, 130 * 16);
    auto onRing = [&](qreal degrees) {
        const qreal a = qDegreesToRadians(degrees);
        return QPointF(c.x() + r * qCos(a), c.y() - r * qSin(a));
    };
    // Each arc ends in a head pointing on along the ring (counter-clockwise on screen).
    for (const qreal end : {160.0, 340.0}) {
        const qreal direction = -end - 90;
        const qreal a = qDegreesToRadians(direction);
        const QPointF ahead(qCos(a) * head * 0.6, qSin(a) * head * 0.6);
        arrowHead(p, onRing(end) + ahead, direction, head, colour);
    }
}

void crossMark(QPainter& p, const QRectF& area, const QColor& colour, qreal stroke)
{
    const QRectF r = area.adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(roundPen(colour, stroke));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// A bin: body with three ribs and a lid, the lid tilted open when asked.
void bin(QPainter& p, const QRectF& area, const QColor& colour, bool open)
{
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal stroke = qMax(1.5, w / 14.0);
    p.setPen(roundPen(colour, stroke));
    p.setBrush(Qt::NoBrush);

    const qreal bodyTop = area.top() + h * 0.34;
    const qreal bodyBottom = area.bottom() - stroke;
    const qreal left = area.left() + w * 0.24;
    const qreal right = area.right() - w * 0.24;
    QPolygonF body;
    body << QPointF(left, bodyTop) << QPointF(left + w * 0.04, bodyBottom)
         << QPointF(right - w * 0.04, bodyBottom) << QPointF(right, bodyTop);
    p.drawPolyline(body);
    for (int i = 1; i <= 3; ++i) {
        const qreal x = left + (right - left) * i / 4.0;
        p.drawLine(QPointF(x, bodyTop + h * 0.1), QPointF(x, bodyBottom - h * 0.1));
    }

    p.save();
    const QPointF lidLeft(area.left() + w * 0.16, bodyTop - h * 0.08);
    const QPointF lidRight(area.right() - w * 0.16, lidLeft.y());
    if (open) {
        // Hinged at the right, lifted just enough to stay inside the picture.
        p.translate(lidRight);
        p.rotate(20);
        p.translate(-lidRight);
    }
    p.drawLine(lidLeft, lidRight);
    const qreal handle = w * 0.14;
    const QPointF mid = (lidLeft + lidRight) / 2.0;
    p.drawPolyline(QPolygonF() << mid + QPointF(-handle, 0) << mid + QPointF(-handle, -h * 0.08)
                               << mid + QPointF(handle, -h * 0.08) << mid + QPointF(handle, 0));
    p.restore();
}

void filledDisc(QPainter& p, const QRectF& area, const QColor& colour)
{
    const qreal side = qMin(area.width(), area.height()) - 2;
    QRectF disc(0, 0, side, side);
    disc.moveCenter(area.center());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(disc);
}

void roundedPanel(QPainter& p, const QRectF& area, qreal radius, const QColor& fill,
                  const QPen& border)
{
    p.setPen(border);
    p.setBrush(fill);
    const qreal inset = border.style() == Qt::NoPen ? 0 : border.widthF() / 2.0;
    p.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
}

// The program's mark: a flat panel on its stand, a letter on the screen.
void logo(QPainter& p, const QRectF& area, const QString& letter, bool chinese)
{
    const qreal s = area.width();
    roundedPanel(p, area, s * 0.18, kBlue, Qt::NoPen);

    const QRectF screen(s * 0.14, s * 0.20, s * 0.72, s * 0.50);
    roundedPanel(p, screen, s * 0.05, kLightBlue, QPen(kWhite, s * 0.045));
    p.setPen(roundPen(kWhite, s * 0.05));
    p.drawLine(QPointF(s * 0.5, screen.bottom() + s * 0.03), QPointF(s * 0.5, s * 0.80));
    p.drawLine(QPointF(s * 0.34, s * 0.82), QPointF(s * 0.66, s * 0.82));

    centredText(p, screen.adjusted(0, -s * 0.01, 0, 0), letter,
                textFont(chinese, s * (chinese ? 0.30 : 0.36), true), kWhite);
}

void addSpace(QPainter& p, const QRectF& area, bool chinese)
{
    QPen dashed(kWhite, 3, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    dashed.setDashPattern({4, 3});
    roundedPanel(p, area, 25, QColor(255, 255, 255, 28), dashed);

    const qreal h = area.height();
    const QRectF plus(area.left() + 40, area.center().y() - h * 0.25, h * 0.5, h * 0.5);
    filledDisc(p, plus, kWhite);
    p.setPen(roundPen(kBlue, 6));
    p.drawLine(QPointF(plus.center().x(), plus.top() + 16), QPointF(plus.center().x(), plus.bottom() - 16));
    p.drawLine(QPointF(plus.left() + 16, plus.center().y()), QPointF(plus.right() - 16, plus.center().y()));

    const QRectF words(plus.right() + 24, area.top() + 20, area.right() - plus.right() - 48,
                       h - 40);
    const QRectF title(words.left(), words.top(), words.width(), words.height() * 0.55);
    const QRectF hint(words.left(), title.bottom(), words.width(), words.height() * 0.45);
    p.setPen(kWhite);
    p.setFont(textFont(chinese, 34, true));
    p.drawText(title, Qt::AlignLeft | Qt::AlignBottom, chinese ? QStringLiteral("添加应用")
                                                               : QStringLiteral("Add space"));
    p.setFont(textFont(chinese, 17, false));
    p.drawText(hint, Qt::AlignLeft | Qt::AlignVCenter,
               chinese ? QStringLiteral("将程序、快捷方式或文件夹拖到这里")
                       : QStringLiteral("Drop programs, shortcuts or folders here"));
}

void wordButton(QPainter& p, const QRectF& area, const QString& word, bool chinese)
{
    roundedPanel(p, area.adjusted(1, 1, -1, -1), area.height() / 2.0 - 1, kWhite,
                 Qt::NoPen);
    centredText(p, area, word, textFont(chinese, chinese ? 17 : 16, true), kBlue);
}

void drawIcons()
{
    draw("icons/close.png", 16, 16, [](QPainter& p, const QRectF& a) {
        crossMark(p, a.adjusted(2, 2, -2, -2), kBlue, 1.8);
    });
    draw("icons/help.png", 24, 24, [](QPainter& p, const QRectF& a) {
        p.setPen(QPen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(a.adjusted(2, 2, -2, -2));
        centredText(p, a.adjusted(0, 1, 0, 0), "?", textFont(false, 16, true), kBlue);
    });
    draw("icons/syncronize.png", 24, 24, [](QPainter& p, const QRectF& a) {
        syncArrows(p, a, kBlue);
    });
    draw("icons/trash_close.png", 40, 45, [](QPainter& p, const QRectF& a) {
        bin(p, a, kWhite, false);
    });
    draw("icons/trash_open.png", 40, 45, [](QPainter& p, const QRectF& a) {
        bin(p, a, kWhite, true);
    });
    draw("icons/Exit_25px.png", 25, 25, [](QPainter& p, const QRectF& a) {
        const QRectF ring = a.adjusted(4, 5, -4, -3);
        p.setPen(roundPen(kBlue, 2.2));
        p.drawArc(ring, 120 * 16, 300 * 16);
        p.drawLine(QPointF(a.center().x(), 2.5), QPointF(a.center().x(), a.center().y() + 0.5));
    });
    draw("icons/Synchronize_25px.png", 25, 25, [](QPainter& p, const QRectF& a) {
        syncArrows(p, a, kBlue);
    });
    draw("icons/Clear_25px.png", 25, 25, [](QPainter& p, const QRectF& a) {
        bin(p, a, kBlue, false);
    });
    draw("icons/default.png", 64, 64, [](QPainter& p, const QRectF& a) {
        roundedPanel(p, a.adjusted(2, 2, -2, -2), 12, kLightBlue, Qt::NoPen);
        const QRectF window = a.adjusted(14, 18, -14, -16);
        roundedPanel(p, window, 3, kWhite, Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(window.left(), window.top(), window.width(), 7));
        p.setBrush(kLightBlue);
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(window.left() + 6, window.top() + 13 + i * 7, window.width() - 12 - i * 8, 3));
    });
    draw("icons/Synchronize_40px.png", 40, 40, [](QPainter& p, const QRectF& a) {
        syncArrows(p, a.adjusted(4, 4, -4, -4), kWhite);
    });
    draw("icons/upload.png", 50, 40, [](QPainter& p, const QRectF& a) {
        const qreal cx = a.center().x();
        p.setPen(roundPen(kWhite, 3.5));
        p.drawLine(QPointF(cx, 27), QPointF(cx, 12));
        p.drawPolyline(QPolygonF() << QPointF(cx - 8, 18) << QPointF(cx, 9) << QPointF(cx + 8, 18));
        p.drawPolyline(QPolygonF() << QPointF(cx - 14, 26) << QPointF(cx - 14, 33)
                                   << QPointF(cx + 14, 33) << QPointF(cx + 14, 26));
    });
    draw("icons/success.png", 50, 40, [](QPainter& p, const QRectF& a) {
        const qreal cx = a.center().x();
        p.setPen(roundPen(kWhite, 4.5));
        p.drawPolyline(QPolygonF() << QPointF(cx - 13, 20) << QPointF(cx - 4, 29)
                                   << QPointF(cx + 14, 10));
    });
}

void drawImages()
{
    draw("images/logo.png", 256, 256, [](QPainter& p, const QRectF& a) {
        logo(p, a, "Q", false);
    });
    draw("images/logo_ch.png", 256, 256, [](QPainter& p, const QRectF& a) {
        logo(p, a, QStringLiteral("助"), true);
    });

    // The body is painted as a tiled background image: one tile covers the large layout
    // (875 by 1000 less the title bar), so no seam shows in either layout.
    draw("images/Background.png", 875, 970, [](QPainter& p, const QRectF& a) {
        QLinearGradient g(0, 0, 0, 810);
        g.setColorAt(0, kBlue);
        g.setColorAt(1, kLightBlue);
        p.fillRect(a, g);
    });
    draw("images/Background_4.png", 681, 718, [](QPainter& p, const QRectF& a) {
        roundedPanel(p, a, 18, QColor(255, 255, 255, 30), QPen(QColor(255, 255, 255, 90), 2));
    });
    draw("images/background_5.png", 681, 513, [](QPainter& p, const QRectF& a) {
        roundedPanel(p, a.adjusted(6, 6, -6, 0), 14, QColor(255, 255, 255, 18), Qt::NoPen);
    });
    draw("images/background_6.png", 681, 205, [](QPainter& p, const QRectF& a) {
        p.setPen(QPen(QColor(255, 255, 255, 80), 2));
        p.drawLine(QPointF(a.left() + 30, 2), QPointF(a.right() - 30, 2));
    });
    draw("images/Add space.png", 540, 150, [](QPainter& p, const QRectF& a) {
        addSpace(p, a, false);
    });
    draw("images/Add-space_ch.png", 540, 150, [](QPainter& p, const QRectF& a) {
        addSpace(p, a, true);
    });
    draw("images/upkoad_btn.png", 100, 35, [](QPainter& p, const QRectF& a) {
        wordButton(p, a, "Upload", false);
    });
    draw("images/upkoad_btn_ch.png", 100, 35, [](QPainter& p, const QRectF& a) {
        wordButton(p, a, QStringLiteral("上传"), true);
    });
    draw("images/close_bottom.png", 100, 35, [](QPainter& p, const QRectF& a) {
        wordButton(p, a, "Close", false);
    });
    draw("images/close_bottom_ch.png", 100, 35, [](QPainter& p, const QRectF& a) {
        wordButton(p, a, QStringLiteral("关闭"), true);
    });

    draw("images/info.png", 50, 50, [](QPainter& p, const QRectF& a) {
        filledDisc(p, a, kBlue);
        centredText(p, a.adjusted(0, 1, 0, 0), "i", textFont(false, 34, true), kWhite);
    });
    draw("images/question.png", 50, 50, [](QPainter& p, const QRectF& a) {
        filledDisc(p, a, kLightBlue);
        centredText(p, a.adjusted(0, 1, 0, 0), "?", textFont(false, 34, true), kWhite);
    });
    draw("images/warning.png", 50, 40, [](QPainter& p, const QRectF& a) {
        QPainterPath triangle;
        triangle.moveTo(a.center().x(), 2);
        triangle.lineTo(a.right() - 3, a.bottom() - 2);
        triangle.lineTo(a.left() + 3, a.bottom() - 2);
        triangle.closeSubpath();
        p.setPen(roundPen(kBlue, 3));
        p.setBrush(kBlue);
        p.drawPath(triangle);
        centredText(p, a.adjusted(0, 9, 0, 0), "!", textFont(false, 26, true), kWhite);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    g_outDir = QDir(QString::fromLocal8Bit(argv[1]));

    const int id = QFontDatabase::addApplicationFont(g_outDir.filePath("Helvetica.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(g_outDir.filePath("Helvetica.ttf")));
        return 1;
    }
    g_latinFamily = families.first();
    if (!QFontDatabase().families().contains(kChineseFamily)) {
        std::fprintf(stderr, "font %s is not installed\n", qPrintable(kChineseFamily));
        return 1;
    }

    drawIcons();
    drawImages();
    return g_failures == 0 ? 0 : 1;
}
