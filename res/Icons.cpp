#include "res/Icons.h"

#include "res/CommandIds.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace {

// Every icon is drawn on a 16 x 16 grid; the engine scales it to the size
// asked for, so the toolbar and the dialogs share one drawing.
using DrawFn = void (*)(QPainter&);

const QColor kInk(60, 60, 60);
const QColor kPaper(253, 253, 250);
const QColor kBlue(45, 108, 192);
const QColor kGreen(60, 140, 60);
const QColor kRed(200, 50, 45);
const QColor kOrange(224, 138, 30);
const QColor kYellow(242, 194, 48);
const QColor kFrameGreen(116, 149, 111);

QPen Pen(const QColor& c, qreal w = 1.0)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void Page(QPainter& p)
{
    QPainterPath path;
    path.moveTo(3, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13, 4.5);
    path.lineTo(13, 14.5);
    path.lineTo(3, 14.5);
    path.closeSubpath();
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
}

void TextLines(QPainter& p, qreal x0, qreal x1, qreal y0, int count)
{
    p.setPen(Pen(QColor(130, 130, 130), 0.8));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x0, y0 + i * 2), QPointF(x1, y0 + i * 2));
}

void Pencil(QPainter& p, qreal cx, qreal cy, qreal length)
{
    p.save();
    p.translate(cx, cy);
    p.rotate(-45);
    const qreal half = length / 2;
    p.setPen(Pen(kInk, 0.6));
    p.setBrush(kOrange);
    p.drawRect(QRectF(-half + 2, -1.2, length - 2, 2.4));
    p.setBrush(QColor(240, 220, 180));
    QPolygonF tip;
    tip << QPointF(-half + 2, -1.2) << QPointF(-half, 0) << QPointF(-half + 2, 1.2);
    p.drawPolygon(tip);
    p.restore();
}

void Triangle(QPainter& p, bool right, const QColor& c)
{
    QPolygonF tri;
    if (right)
        tri << QPointF(5, 2.5) << QPointF(12.5, 8) << QPointF(5, 13.5);
    else
        tri << QPointF(11, 2.5) << QPointF(3.5, 8) << QPointF(11, 13.5);
    p.setPen(Pen(c.darker(140), 0.8));
    p.setBrush(c);
    p.drawPolygon(tri);
}

void Plus(QPainter& p, const QPointF& c, qreal r, const QColor& color, qreal w = 2.4)
{
    p.setPen(Pen(color, w));
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

void Cross(QPainter& p, const QPointF& c, qreal r, const QColor& color, qreal w = 2.6)
{
    p.setPen(Pen(color, w));
    p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
    p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
}

void Person(QPainter& p, const QColor& c)
{
    p.setPen(Pen(c.darker(150), 0.8));
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 5), 2.8, 2.8);
    QPainterPath body;
    body.moveTo(2.5, 15);
    body.cubicTo(2.5, 9.5, 13.5, 9.5, 13.5, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void Gear(QPainter& p, const QPointF& c, qreal r, const QColor& color)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal rr = (i % 2 == 0) ? r : r * 0.78;
        const QPointF p0(c.x() + rr * qCos(a0), c.y() + rr * qSin(a0));
        const QPointF p1(c.x() + rr * qCos(a1), c.y() + rr * qSin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.32, r * 0.32);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Pen(color.darker(150), 0.7));
    p.setBrush(color);
    p.drawPath(path);
}

void Star(QPainter& p, const QColor& c)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal r = (i % 2 == 0) ? 7.0 : 3.0;
        star << QPointF(8 + r * qCos(a), 8.5 + r * qSin(a));
    }
    p.setPen(Pen(c.darker(160), 0.8));
    p.setBrush(c);
    p.drawPolygon(star);
}

void Magnifier(QPainter& p, bool plus)
{
    p.setPen(Pen(kInk, 1.8));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
    p.setPen(Pen(kBlue, 1.4));
    p.drawLine(QPointF(4.3, 6.5), QPointF(8.7, 6.5));
    if (plus)
        p.drawLine(QPointF(6.5, 4.3), QPointF(6.5, 8.7));
}

void DrawApp(QPainter& p)
{
    p.setPen(Pen(kFrameGreen.darker(170), 0.8));
    QRadialGradient g(QPointF(6, 5), 9);
    g.setColorAt(0, kFrameGreen.lighter(150));
    g.setColorAt(1, kFrameGreen.darker(130));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 7.2, 7.2);
    p.setBrush(kPaper);
    p.setPen(Pen(kInk, 0.6));
    p.drawEllipse(QPointF(8, 8), 3.6, 3.6);
    p.setPen(Pen(kRed, 1.0));
    p.drawEllipse(QPointF(8, 6.9), 1.2, 1.1);
    p.drawEllipse(QPointF(8, 9.3), 1.4, 1.3);
}

// A framed table: a coloured header band, row lines and two column lines.
void Grid(QPainter& p, const QRectF& r, qreal header, const QColor& headerColor, qreal rowStep)
{
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(headerColor);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), header));
    p.setPen(Pen(QColor(135, 135, 135), 0.6));
    for (qreal y = r.top() + header + rowStep; y < r.bottom(); y += rowStep)
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    for (qreal x : {6.0, 10.0})
        p.drawLine(QPointF(x, r.top() + header), QPointF(x, r.bottom()));
}

void DrawChildWindow(QPainter& p)
{
    Grid(p, QRectF(1.5, 2.5, 13, 11), 2.5, kBlue, 2);
}

void DrawTable(QPainter& p)
{
    Grid(p, QRectF(1.5, 1.5, 13, 13), 3, QColor(200, 220, 200), 3);
}

void DrawBetEntry(QPainter& p)
{
    Page(p);
    TextLines(p, 4.5, 9, 6, 4);
    Pencil(p, 10.5, 9.5, 9);
}

void DrawScissors(QPainter& p)
{
    p.setPen(Pen(QColor(110, 110, 120), 1.6));
    p.drawLine(QPointF(5.5, 10), QPointF(13, 2));
    p.drawLine(QPointF(10.5, 10), QPointF(3, 2));
    p.setPen(Pen(kRed, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12.2), 2.4, 2.4);
    p.drawEllipse(QPointF(11.5, 12.2), 2.4, 2.4);
}

void DrawGear(QPainter& p)
{
    Gear(p, QPointF(8, 8), 7, QColor(120, 130, 150));
}

void DrawBarrier(QPainter& p)
{
    p.setPen(Pen(kInk, 1.2));
    p.drawLine(QPointF(3, 8), QPointF(3, 15));
    p.drawLine(QPointF(13, 8), QPointF(13, 15));
    p.setPen(Pen(kInk, 0.6));
    p.setBrush(kPaper);
    const QRectF bar(1, 4.5, 14, 4);
    p.drawRect(bar);
    p.setClipRect(bar);
    p.setPen(Pen(kRed, 2.2));
    for (qreal x = -2; x < 18; x += 4)
        p.drawLine(QPointF(x, 9), QPointF(x + 4, 4));
    p.setClipping(false);
}

void DrawDeleteLine(QPainter& p)
{
    Page(p);
    TextLines(p, 4.5, 11.5, 5, 2);
    p.setPen(Pen(kRed, 2.4));
    p.drawLine(QPointF(4.5, 11), QPointF(11.5, 11));
}

void DrawPeople(QPainter& p)
{
    Person(p, kBlue);
}

void DrawSupplier(QPainter& p)
{
    Person(p, kGreen);
    p.setPen(Pen(kOrange, 1.6));
    p.drawLine(QPointF(9.5, 3.5), QPointF(14.5, 3.5));
    p.drawLine(QPointF(12.5, 1.5), QPointF(14.5, 3.5));
    p.drawLine(QPointF(12.5, 5.5), QPointF(14.5, 3.5));
}

void DrawSettings(QPainter& p)
{
    p.setPen(Pen(kInk, 1.0));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(2, 3.5 + i * 4.5), QPointF(14, 3.5 + i * 4.5));
    p.setPen(Pen(kInk, 0.7));
    p.setBrush(kOrange);
    const qreal knobs[] = {10, 5, 8.5};
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(knobs[i] - 1.5, 3.5 + i * 4.5 - 1.8, 3, 3.6));
}

void DrawPadlock(QPainter& p)
{
    p.setPen(Pen(QColor(120, 120, 120), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
    p.setPen(Pen(kOrange.darker(150), 0.7));
    p.setBrush(kYellow);
    p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.2, 1.2);
    p.setPen(Pen(kInk, 1.2));
    p.drawLine(QPointF(8, 10), QPointF(8, 12.5));
}

void DrawLogonPicture(QPainter& p)
{
    p.setPen(Qt::NoPen);
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0, kFrameGreen.lighter(140));
    g.setColorAt(1, kFrameGreen.darker(120));
    p.setBrush(g);
    p.drawRect(QRectF(0, 0, 16, 16));
    p.save();
    p.translate(2, 2);
    p.scale(0.75, 0.75);
    DrawPadlock(p);
    p.restore();
}

void DrawResult(QPainter& p)
{
    Star(p, kYellow);
}

void DrawReport(QPainter& p)
{
    Page(p);
    TextLines(p, 4.5, 11.5, 6, 4);
}

void DrawCoin(QPainter& p)
{
    p.setPen(Pen(kOrange.darker(150), 0.8));
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 4.6, 4.6);
    p.setPen(Pen(kOrange.darker(170), 1.2));
    p.drawLine(QPointF(8, 5), QPointF(8, 11));
}

void DrawFetch(QPainter& p)
{
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(QColor(220, 220, 220));
    QPolygonF tray;
    tray << QPointF(1.5, 10) << QPointF(4.5, 10) << QPointF(5.5, 12) << QPointF(10.5, 12) << QPointF(11.5, 10)
         << QPointF(14.5, 10) << QPointF(14.5, 14.5) << QPointF(1.5, 14.5);
    p.drawPolygon(tray);
    p.setPen(Pen(kGreen.darker(130), 0.7));
    p.setBrush(kGreen);
    QPolygonF arrow;
    arrow << QPointF(6.5, 1.5) << QPointF(9.5, 1.5) << QPointF(9.5, 6) << QPointF(12, 6) << QPointF(8, 10.5)
          << QPointF(4, 6) << QPointF(6.5, 6);
    p.drawPolygon(arrow);
}

void DrawChart(QPainter& p)
{
    p.setPen(Pen(kPaper, 0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1, 1, 14, 14));
    p.setPen(Pen(kInk, 1.0));
    p.drawLine(QPointF(2, 1.5), QPointF(2, 14));
    p.drawLine(QPointF(2, 14), QPointF(14.5, 14));
    p.setPen(Pen(kRed, 1.2));
    QPolygonF line;
    line << QPointF(3, 11) << QPointF(6, 7) << QPointF(8.5, 9.5) << QPointF(11, 4) << QPointF(14, 6);
    p.drawPolyline(line);
    p.setPen(Pen(kBlue, 1.2));
    QPolygonF line2;
    line2 << QPointF(3, 13) << QPointF(6, 11.5) << QPointF(9, 12) << QPointF(14, 9);
    p.drawPolyline(line2);
}

void DrawPrinter(QPainter& p)
{
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(170, 170, 170));
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 10, 8, 4.5));
    TextLines(p, 5.5, 10.5, 12, 2);
    p.setPen(Pen(kGreen, 1.2));
    p.drawPoint(QPointF(12.5, 8));
}

void DrawPrevious(QPainter& p)
{
    Triangle(p, false, kBlue);
}

void DrawNext(QPainter& p)
{
    Triangle(p, true, kBlue);
}

void DrawZoomIn(QPainter& p)
{
    Magnifier(p, true);
}

void DrawZoomOut(QPainter& p)
{
    Magnifier(p, false);
}

void DrawNew(QPainter& p)
{
    Page(p);
    Plus(p, QPointF(10.5, 10.5), 3.2, kGreen);
}

void DrawDelete(QPainter& p)
{
    Cross(p, QPointF(8, 8), 5, kRed);
}

void DrawEdit(QPainter& p)
{
    Page(p);
    TextLines(p, 4.5, 8, 6, 3);
    Pencil(p, 9.5, 8.5, 11);
}

void DrawSave(QPainter& p)
{
    QPainterPath check;
    check.moveTo(2.5, 8.5);
    check.lineTo(6.5, 12.5);
    check.lineTo(13.5, 3.5);
    p.setPen(Pen(kGreen, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

void DrawCancel(QPainter& p)
{
    p.setPen(Pen(kRed, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 5.6, 5.6);
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
}

void DrawClose(QPainter& p)
{
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(QColor(170, 120, 70));
    p.drawRect(QRectF(2, 1.5, 7, 13));
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(7.3, 8), 0.7, 0.7);
    p.setPen(Pen(kRed, 1.6));
    p.drawLine(QPointF(9, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
    p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
}

struct IconEntry {
    int id;
    DrawFn draw;
};

const IconEntry kIcons[] = {
    {128, DrawApp},
    {131, DrawChildWindow},
    {136, DrawScissors},
    {137, DrawGear},
    {141, DrawBarrier},
    {152, DrawDeleteLine},
    {156, DrawBetEntry},
    {159, DrawPeople},
    {171, DrawSettings},
    {175, DrawLogonPicture},
    {176, DrawPadlock},
    {179, DrawSupplier},
    {186, DrawResult},
    {188, DrawReport},
    {190, DrawCoin},
    {199, DrawFetch},
    {207, DrawChart},
    // buttons of the dialogs
    {ID_BUTTON_PREVIOUS, DrawPrevious},
    {ID_BUTTON_NEXT, DrawNext},
    {ID_BUTTON_NEW, DrawNew},
    {ID_BUTTON_DELETE, DrawDelete},
    {ID_BUTTON_EDIT, DrawEdit},
    {ID_BUTTON_SAVE, DrawSave},
    {ID_BUTTON_CANCEL, DrawCancel},
    {ID_BUTTON_CLOSE, DrawClose},
    // toolbar images, by command
    {ID_REVIEW, DrawTable},
    {ID_TRANS, DrawBetEntry},
    {ID_LAYOFF, DrawScissors},
    {ID_LIMIT, DrawBarrier},
    {ID_RESPROF, DrawResult},
    {ID_CALC, DrawGear},
    {ID_PREV_PAGE, DrawPrevious},
    {ID_NEXT_PAGE, DrawNext},
    {ID_FILE_PRINT, DrawPrinter},
    {ID_ZOOM_IN, DrawZoomIn},
    {ID_ZOOM_OUT, DrawZoomOut},
};

DrawFn FindDrawing(int id)
{
    for (const IconEntry& e : kIcons)
        if (e.id == id)
            return e.draw;
    return nullptr;
}

class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(DrawFn draw) : m_draw(draw) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode != QIcon::Disabled) {
            Draw(*painter, rect);
            return;
        }
        // Disabled: the same drawing in faded grey.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            Draw(ip, QRect(QPoint(0, 0), rect.size()));
        }
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x];
                const int a = qAlpha(px) * 45 / 100;
                const int grey = qGray(px) * 45 / 100 + 120 * a / 255;
                line[x] = qRgba(qMin(grey, a), qMin(grey, a), qMin(grey, a), a);
            }
        }
        painter->drawImage(rect, image);
    }

    // The base class paints on a pixmap it never clears.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        return pm;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(m_draw); }

    QString key() const override { return QStringLiteral("korvala-drawn"); }

private:
    void Draw(QPainter& p, const QRect& rect) const
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(rect.topLeft());
        p.scale(rect.width() / 16.0, rect.height() / 16.0);
        m_draw(p);
        p.restore();
    }

    DrawFn m_draw;
};

}  // namespace

QIcon LoadResIcon(int id)
{
    const DrawFn draw = FindDrawing(id);
    if (!draw)
        return QIcon();
    return QIcon(new DrawnIconEngine(draw));
}
