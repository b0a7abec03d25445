// Draws the program's pictures with QPainter and writes them, with the resource file that lists them,
// into the folder given as the only argument (main/img/). Every picture is our own drawing.
//
// Toolbar pictures are exactly as large as their buttons, which Qt makes 3 pixels wider and higher
// than the style sheet's width and height (the style sheet stretches them over the button), drawn at
// 1x and 2x ("name@2x.png"), with strokes on pixel centres so that both are crisp.
// Each toolbar picture comes in three states: normal ("_n"), hover or checked ("_p": blue on a light
// blue plate) and disabled ("_n_2", or "n 2" for the zoom-to-fit picture: the resource names are fixed).

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Paint = std::function<void(QPainter&)>;

const QColor kInk(72, 78, 86);
const QColor kInkActive(37, 99, 235);
const QColor kPlateActive(37, 99, 235, 34);
const QColor kInkDisabled(200, 200, 200);

enum class State
{
    Normal,
    Active,
    Disabled
};

QColor inkOf(State state)
{
    switch (state) {
    case State::Active:
        return kInkActive;
    case State::Disabled:
        return kInkDisabled;
    case State::Normal:
        break;
    }
    return kInk;
}

QPen thinPen(const QColor& color)
{
    return QPen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

QPen strokePen(const QColor& color, qreal width = 1.5)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Clears what lies under a shape drawn on top of another, so outlines do not cross.
void erase(QPainter& p, const QPainterPath& path)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(path, Qt::black);
    p.restore();
}

void erase(QPainter& p, const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    erase(p, path);
}

// A page outline with a few text lines; (x, y) is its top left pixel centre.
void page(QPainter& p, const QColor& ink, qreal x, qreal y, qreal w, qreal h, int lines)
{
    erase(p, QRectF(x - 0.5, y - 0.5, w + 1, h + 1));
    p.setPen(thinPen(ink));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x, y, w, h));
    for (int i = 0; i < lines; ++i) {
        const qreal ly = y + 3 + 3 * i;
        if (ly > y + h - 2)
            break;
        const qreal end = (i % 2 == 1) ? x + w - 3 : x + w - 2;
        p.drawLine(QPointF(x + 2, ly), QPointF(end, ly));
    }
}

void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal size)
{
    // angleDeg is the direction the arrow points to, in screen coordinates (y down).
    const qreal a = qDegreesToRadians(angleDeg);
    const QPointF back(-qCos(a) * size, -qSin(a) * size);
    const QPointF side(-qSin(a) * size * 0.8, qCos(a) * size * 0.8);
    p.drawLine(tip, tip + back + side);
    p.drawLine(tip, tip + back - side);
}

// Toolbar glyphs, drawn in a 20 x 20 box.

void glyphView(QPainter& p, const QColor& ink, bool panelOpen)
{
    p.setPen(thinPen(ink));
    p.drawRect(QRectF(1.5, 3.5, 17, 13));
    p.drawLine(QPointF(7.5, 3.5), QPointF(7.5, 16.5));
    if (panelOpen) {
        p.fillRect(QRectF(2, 4, 5.5, 12), QColor(ink.red(), ink.green(), ink.blue(), 70));
        for (qreal y : {6.5, 9.5, 12.5})
            p.drawLine(QPointF(3.5, y), QPointF(5.5, y));
    }
    for (qreal y : {6.5, 9.5, 12.5})
        p.drawLine(QPointF(9.5, y), QPointF(y == 9.5 ? 14.5 : 16.5, y));
}

void glyphTwoPages(QPainter& p, const QColor& ink)
{
    page(p, ink, 1.5, 3.5, 7, 13, 3);
    page(p, ink, 11.5, 3.5, 7, 13, 3);
}

void glyphSinglePage(QPainter& p, const QColor& ink)
{
    page(p, ink, 5.5, 2.5, 9, 15, 4);
}

void magnifier(QPainter& p, const QColor& ink)
{
    p.setPen(strokePen(ink, 1.3));
    p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
    p.setPen(strokePen(ink, 2.2));
    p.drawLine(QPointF(12.9, 12.9), QPointF(17, 17));
}

void glyphZoom(QPainter& p, const QColor& ink, bool in)
{
    magnifier(p, ink);
    p.setPen(thinPen(ink));
    p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
    if (in)
        p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
}

void glyphActualSize(QPainter& p, const QColor& ink)
{
    p.setPen(thinPen(ink));
    p.drawRoundedRect(QRectF(1.5, 4.5, 17, 11), 2, 2);
    for (qreal x : {6.5, 13.5}) {
        p.drawLine(QPointF(x, 7), QPointF(x, 13));
        p.drawLine(QPointF(x - 1.5, 8.5), QPointF(x - 0.5, 7.5));
    }
    p.fillRect(QRectF(9.5, 8, 1, 1), ink);
    p.fillRect(QRectF(9.5, 11, 1, 1), ink);
}

void glyphFitWidth(QPainter& p, const QColor& ink)
{
    p.setPen(thinPen(ink));
    p.drawLine(QPointF(1.5, 4), QPointF(1.5, 16));
    p.drawLine(QPointF(18.5, 4), QPointF(18.5, 16));
    p.drawLine(QPointF(4, 10.5), QPointF(16, 10.5));
    p.setPen(strokePen(ink, 1.2));
    arrowHead(p, QPointF(4, 10.5), 180, 3);
    arrowHead(p, QPointF(16, 10.5), 0, 3);
}

void chevron(QPainter& p, const QColor& ink, qreal x, bool left)
{
    p.setPen(strokePen(ink, 1.6));
    const qreal dx = left ? 4.5 : -4.5;
    p.drawPolyline(QPolygonF({QPointF(x + dx, 5), QPointF(x, 10.5), QPointF(x + dx, 16)}));
}

void glyphFirst(QPainter& p, const QColor& ink)
{
    p.setPen(strokePen(ink, 1.6));
    p.drawLine(QPointF(6, 5), QPointF(6, 16));
    chevron(p, ink, 9.5, true);
}

void glyphLast(QPainter& p, const QColor& ink)
{
    p.setPen(strokePen(ink, 1.6));
    p.drawLine(QPointF(14, 5), QPointF(14, 16));
    chevron(p, ink, 10.5, false);
}

// A quarter-and-a-half turn over the top of the page(s), ending in an arrow head on the left
// (counterclockwise); the clockwise pictures are mirror images.
void glyphRotate(QPainter& p, const QColor& ink, bool allPages, bool clockwise)
{
    if (clockwise) {
        p.translate(20, 0);
        p.scale(-1, 1);
    }
    if (allPages) {
        page(p, ink, 10.5, 7.5, 7, 10, 0);
        page(p, ink, 7.5, 9.5, 7, 9, 2);
    } else {
        page(p, ink, 8.5, 8.5, 8, 10, 2);
    }
    p.setPen(strokePen(ink, 1.3));
    const QRectF circle(2.5, 2.5, 13, 13);
    p.drawArc(circle, 20 * 16, 160 * 16);
    arrowHead(p, QPointF(2.5, 9.5), 95, 2.8);
}

void glyphBookmark(QPainter& p, const QColor& ink)
{
    p.setPen(strokePen(ink, 1.0));
    p.drawPolygon(QPolygonF(
        {QPointF(5.5, 2.5), QPointF(14.5, 2.5), QPointF(14.5, 17.5), QPointF(10, 13.5), QPointF(5.5, 17.5)}));
}

void glyphPrint(QPainter& p, const QColor& ink)
{
    p.setPen(thinPen(ink));
    p.drawRect(QRectF(5.5, 2.5, 9, 5));
    p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
    erase(p, QRectF(5, 11, 10, 8));
    p.setPen(thinPen(ink));
    p.drawRect(QRectF(5.5, 11.5, 9, 6));
    p.drawLine(QPointF(7.5, 14.5), QPointF(12.5, 14.5));
    p.fillRect(QRectF(15, 9.5, 1.5, 1.5), ink);
}

void glyphSave(QPainter& p, const QColor& ink)
{
    p.setPen(thinPen(ink));
    p.drawPolygon(QPolygonF({QPointF(2.5, 2.5), QPointF(14.5, 2.5), QPointF(17.5, 5.5), QPointF(17.5, 17.5),
                             QPointF(2.5, 17.5)}));
    p.drawRect(QRectF(5.5, 2.5, 7, 4));
    p.fillRect(QRectF(10, 3.5, 1.5, 2.5), ink);
    p.drawRect(QRectF(5.5, 10.5, 9, 7));
    p.drawLine(QPointF(7.5, 13.5), QPointF(12.5, 13.5));
}

void glyphExtractImage(QPainter& p, const QColor& ink)
{
    p.setPen(thinPen(ink));
    p.drawRect(QRectF(1.5, 6.5, 12, 11));
    p.setPen(strokePen(ink, 1.1));
    p.drawPolyline(QPolygonF(
        {QPointF(2.5, 16), QPointF(6, 11.5), QPointF(8.5, 14.5), QPointF(10.5, 12.5), QPointF(13, 15.5)}));
    p.drawEllipse(QPointF(9.5, 9.5), 1.2, 1.2);
    QPainterPath gap;
    gap.addEllipse(QPointF(15.5, 5), 4.2, 4.2);
    erase(p, gap);
    p.setPen(strokePen(ink, 1.4));
    p.drawLine(QPointF(13, 7.5), QPointF(18, 2.5));
    p.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(18, 2.5), QPointF(18, 6)}));
}

struct Picture
{
    QString name;
    QSize size;
    Paint paint;
    QList<int> scales;
};

// A toolbar picture with the glyph centred (to the whole pixel); the active state sits on a plate.
Paint toolbarPicture(const QSize& size, State state, std::function<void(QPainter&, const QColor&)> glyph)
{
    return [=](QPainter& p) {
        if (state == State::Active) {
            p.setPen(Qt::NoPen);
            p.setBrush(kPlateActive);
            p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 5, 5);
        }
        p.save();
        p.translate((size.width() - 20) / 2, (size.height() - 20) / 2);
        // The glyph is drawn on a layer of its own so that erasing inside it keeps the plate.
        QImage layer(QSize(20, 20) * p.device()->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(p.device()->devicePixelRatio());
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            glyph(lp, inkOf(state));
        }
        p.drawImage(QPointF(0, 0), layer);
        p.restore();
    };
}

struct ToolbarButton
{
    int width;
    QString normal;
    QString active;
    QString disabled;
    std::function<void(QPainter&, const QColor&)> glyph;
    std::function<void(QPainter&, const QColor&)> activeGlyph;
};

std::vector<ToolbarButton> toolbarButtons()
{
    auto same = [](auto f) {
        return f;
    };
    std::vector<ToolbarButton> b;
    b.push_back({42, "pic_btn_view2_n.png", "pic_btn_view1_n.png", "pic_btn_view2_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphView(p, c, false); },
                 [](QPainter& p, const QColor& c) {
                     glyphView(p, c, true);
                 }});
    b.push_back({34, "pic_btn_page_two_n.png", "pic_btn_page_two_p.png", "pic_btn_page_two_n_2.png",
                 same(glyphTwoPages), nullptr});
    b.push_back({34, "pic_btn_page_continue_n.png", "pic_btn_page_continue_p.png",
                 "pic_btn_page_continue_n_2.png", same(glyphSinglePage), nullptr});
    b.push_back({34, "pic_btn_single_zoom_out_n.png", "pic_btn_single_zoom_out_p.png",
                 "pic_btn_single_zoom_out_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphZoom(p, c, false); }, nullptr});
    b.push_back({30, "pic_btn_single_zoom_in_n.png", "pic_btn_single_zoom_in_p.png",
                 "pic_btn_single_zoom_in_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphZoom(p, c, true); }, nullptr});
    b.push_back({34, "pic_btn_single_zoom_original_n.png", "pic_btn_single_zoom_original_p.png",
                 "pic_btn_single_zoom_original_n_2.png", same(glyphActualSize), nullptr});
    b.push_back({42, "btn_zoom_-single_-stretch_width_n.png", "btn_zoom_-single_-stretch_width_p.png",
                 "btn_zoom_-single_-stretch_width_n 2.png", same(glyphFitWidth), nullptr});
    b.push_back({30, "pic_btn_first_n.png", "pic_btn_first_p.png", "pic_btn_first_n_2.png", same(glyphFirst),
                 nullptr});
    b.push_back({24, "pic_btn_-previous_n.png", "pic_btn_-previous_p.png", "pic_btn_-previous_n_2.png",
                 [](QPainter& p, const QColor& c) { chevron(p, c, 8, true); }, nullptr});
    b.push_back({24, "pic_btn_next_n.png", "pic_btn_next_p.png", "pic_btn_next_n_2.png",
                 [](QPainter& p, const QColor& c) { chevron(p, c, 12, false); }, nullptr});
    b.push_back(
        {30, "pic_btn_last_n.png", "pic_btn_last_p.png", "pic_btn_last_n_2.png", same(glyphLast), nullptr});
    b.push_back({34, "pic_btn_grop_rota_left_n.png", "pic_btn_grop_rota_left_p.png",
                 "pic_btn_grop_rota_left_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphRotate(p, c, true, false); }, nullptr});
    b.push_back({32, "pic_btn_grop_rota_right_n.png", "pic_btn_grop_rota_right_p.png",
                 "pic_btn_grop_rota_right_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphRotate(p, c, true, true); }, nullptr});
    b.push_back({32, "pic_btn_grop_rotateo_left_n.png", "pic_btn_grop_rotateo_left_p.png",
                 "pic_btn_grop_rotateo_left_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphRotate(p, c, false, false); }, nullptr});
    b.push_back({34, "pic_btn_grop_rotateo_right_n.png", "pic_btn_grop_rotateo_right_p.png",
                 "pic_btn_grop_rotateo_right_n_2.png",
                 [](QPainter& p, const QColor& c) { glyphRotate(p, c, false, true); }, nullptr});
    b.push_back({42, "pic_btn_bookmark_n.png", "pic_btn_bookmark_p.png", "pic_btn_bookmark_n_2.png",
                 same(glyphBookmark), nullptr});
    b.push_back({42, "pic_btn_print_n.png", "pic_btn_print_p.png", "pic_btn_print_n_2.png", same(glyphPrint),
                 nullptr});
    b.push_back({34, "pic_btn_save_as_n.png", "pic_btn_save_as_p.png", "pic_btn_save_as_n_2.png",
                 same(glyphSave), nullptr});
    b.push_back({34, "pic_btn_extract_image_n.png", "pic_btn_extract_image_p.png",
                 "pic_btn_extract_image_n_2.png", same(glyphExtractImage), nullptr});
    return b;
}

// A sheet of paper from its top left to its bottom right corner, with the top right corner folded
// over by fold; foldedCorner() is the part folded over.
QPainterPath foldedSheet(const QPointF& topLeft, const QPointF& bottomRight, qreal fold)
{
    QPainterPath sheet;
    sheet.moveTo(topLeft);
    sheet.lineTo(bottomRight.x() - fold, topLeft.y());
    sheet.lineTo(bottomRight.x(), topLeft.y() + fold);
    sheet.lineTo(bottomRight);
    sheet.lineTo(topLeft.x(), bottomRight.y());
    sheet.closeSubpath();
    return sheet;
}

QPainterPath foldedCorner(const QPointF& topLeft, const QPointF& bottomRight, qreal fold)
{
    QPainterPath corner;
    corner.moveTo(bottomRight.x() - fold, topLeft.y());
    corner.lineTo(bottomRight.x() - fold, topLeft.y() + fold);
    corner.lineTo(bottomRight.x(), topLeft.y() + fold);
    corner.closeSubpath();
    return corner;
}

// The document picture above the empty page's text: a page with a blue "add" badge.
void paintDocument(QPainter& p)
{
    const QPointF topLeft(22, 9);
    const QPointF bottomRight(78, 87);
    p.setPen(QPen(QColor(168, 181, 199), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(foldedSheet(topLeft, bottomRight, 16));
    p.setBrush(QColor(225, 231, 240));
    p.drawPath(foldedCorner(topLeft, bottomRight, 16));
    p.setPen(QPen(QColor(206, 214, 226), 3, Qt::SolidLine, Qt::RoundCap));
    const qreal ends[] = {54, 68, 62, 50};
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(32, 36 + 10 * i), QPointF(ends[i], 36 + 10 * i));
    QLinearGradient blue(0, 59, 0, 93);
    blue.setColorAt(0, QColor(101, 151, 223));
    blue.setColorAt(1, QColor(82, 115, 184));
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(blue);
    p.drawEllipse(QPointF(72, 76), 17, 17);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(64, 76), QPointF(80, 76));
    p.drawLine(QPointF(72, 68), QPointF(72, 84));
}

void paintSearch(QPainter& p)
{
    const QColor ink(150, 150, 150);
    p.setPen(strokePen(ink, 1.3));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(strokePen(ink, 1.8));
    p.drawLine(QPointF(10, 10), QPointF(13.5, 13.5));
}

void paintClose(QPainter& p)
{
    p.setPen(strokePen(QColor(96, 96, 96), 1.4));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

void paintHome(QPainter& p)
{
    const QColor ink(90, 90, 90);
    p.setPen(strokePen(ink, 1.5));
    p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 3.5), QPointF(21, 12)}));
    p.drawPolyline(QPolygonF({QPointF(6.5, 10), QPointF(6.5, 20.5), QPointF(17.5, 20.5), QPointF(17.5, 10)}));
    p.setPen(thinPen(ink));
    p.drawRect(QRectF(10.5, 14.5, 3, 6));
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// A module's card icon (40 x 40): a page in the module's colour with the format's short name.
Paint moduleIcon(const QColor& accent, const QString& label)
{
    return [=](QPainter& p) {
        const QPointF topLeft(8, 3);
        const QPointF bottomRight(32, 37);
        p.setPen(QPen(accent, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(mix(Qt::white, accent, 0.12));
        p.drawPath(foldedSheet(topLeft, bottomRight, 7));
        p.setBrush(mix(Qt::white, accent, 0.45));
        p.drawPath(foldedCorner(topLeft, bottomRight, 7));
        p.setPen(QPen(mix(Qt::white, accent, 0.5), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 9), QPointF(21, 9));
        p.drawLine(QPointF(12, 14), QPointF(27, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(3, 19, 34, 13), 3, 3);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(label.size() > 3 ? 8 : 9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 19, 34, 13), Qt::AlignCenter, label);
    };
}

// The application icons of the editions, drawn on a 1024 grid: a white page on a rounded square in
// the edition's colour, with the edition's sign on the page.
enum class Sign
{
    Leaf,
    Envelope,
    Paperclip,
    Lanes
};

struct Edition
{
    const char* file;
    QColor top;
    QColor bottom;
    QColor ink;
    Sign sign;
};

const Edition kEditions[] = {
    {"icons/wpd_icon.icns", QColor(163, 230, 53), QColor(77, 124, 15), QColor(101, 163, 13), Sign::Leaf},
    {"icons/pst_icon.icns", QColor(96, 165, 250), QColor(29, 78, 216), QColor(37, 99, 235), Sign::Envelope},
    {"icons/dat_icon.icns", QColor(56, 189, 248), QColor(3, 105, 161), QColor(2, 132, 199), Sign::Paperclip},
    {"icons/paperlane_icon.icns", QColor(129, 140, 248), QColor(67, 56, 202), QColor(79, 70, 229),
     Sign::Lanes},
};

void paintSign(QPainter& p, const Edition& edition)
{
    switch (edition.sign) {
    case Sign::Leaf: {
        QPainterPath leaf;
        leaf.moveTo(512, 330);
        leaf.cubicTo(650, 420, 660, 600, 512, 720);
        leaf.cubicTo(364, 600, 374, 420, 512, 330);
        p.setPen(Qt::NoPen);
        p.setBrush(edition.ink);
        p.drawPath(leaf);
        p.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(512, 400), QPointF(512, 760));
        p.drawLine(QPointF(512, 520), QPointF(570, 470));
        p.drawLine(QPointF(512, 600), QPointF(450, 550));
        break;
    }
    case Sign::Envelope:
        p.setPen(QPen(edition.ink, 28, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(362, 420, 300, 210), 18, 18);
        p.drawPolyline(QPolygonF({QPointF(376, 440), QPointF(512, 545), QPointF(648, 440)}));
        break;
    case Sign::Paperclip: {
        QPainterPath clip;
        clip.moveTo(560, 400);
        clip.lineTo(560, 640);
        clip.arcTo(QRectF(440, 580, 120, 120), 0, -180);
        clip.lineTo(440, 420);
        clip.arcTo(QRectF(440, 360, 80, 80), 180, -180);
        clip.lineTo(520, 600);
        p.setPen(QPen(edition.ink, 28, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
        break;
    }
    case Sign::Lanes: {
        const QColor lanes[] = {QColor(244, 63, 94), QColor(132, 204, 22), QColor(20, 184, 166)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(lanes[i]);
            p.drawRoundedRect(QRectF(372, 400 + 120 * i, 280 - 50 * i, 64), 32, 32);
        }
        break;
    }
    }
}

void paintAppIcon(QPainter& p, const Edition& edition)
{
    QLinearGradient ground(0, 100, 0, 924);
    ground.setColorAt(0, edition.top);
    ground.setColorAt(1, edition.bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(100, 100, 824, 824), 185, 185);

    const QPointF topLeft(300, 210);
    const QPointF bottomRight(724, 814);
    const QPainterPath sheet = foldedSheet(topLeft, bottomRight, 114);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPath(sheet.translated(0, 14));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(mix(Qt::white, edition.top, 0.3));
    p.drawPath(foldedCorner(topLeft, bottomRight, 114));
    paintSign(p, edition);
}

QImage render(const QSize& size, int scale, const Paint& paint)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
    p.end();
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderAppIcon(const Edition& edition, int pixels)
{
    return render(QSize(pixels, pixels), 1, [&edition, pixels](QPainter& p) {
        p.scale(pixels / 1024.0, pixels / 1024.0);
        paintAppIcon(p, edition);
    });
}

QString scaledName(const QString& name, int scale)
{
    if (scale == 1)
        return name;
    const int dot = name.lastIndexOf('.');
    return name.left(dot) + QStringLiteral("@%1x").arg(scale) + name.mid(dot);
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray pngBytes(const QImage& image)
{
    return encode(image, "png");
}

// An icon container of PNG entries, one per size and retina variant.
QByteArray icnsBytes(const Edition& edition)
{
    const struct
    {
        const char* type;
        int pixels;
    } entries[] = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"ic12", 64},  {"ic07", 128},
                   {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024}};
    QByteArray body;
    for (const auto& entry : entries) {
        const QByteArray png = pngBytes(renderAppIcon(edition, entry.pixels));
        QByteArray header(entry.type, 4);
        QDataStream(&header, QIODevice::Append) << quint32(png.size() + 8);
        body += header + png;
    }
    QByteArray file("icns", 4);
    QDataStream(&file, QIODevice::Append) << quint32(body.size() + 8);
    return file + body;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    std::vector<Picture> pictures;
    for (const ToolbarButton& b : toolbarButtons()) {
        const QSize size(b.width + 3, 24 + 3);
        pictures.push_back({b.normal, size, toolbarPicture(size, State::Normal, b.glyph), {1, 2}});
        pictures.push_back({b.active,
                            size,
                            toolbarPicture(size, State::Active, b.activeGlyph ? b.activeGlyph : b.glyph),
                            {1, 2}});
        pictures.push_back({b.disabled, size, toolbarPicture(size, State::Disabled, b.glyph), {1, 2}});
    }
    pictures.push_back({"icons8-document-100.png", QSize(100, 100), paintDocument, {1, 2}});
    pictures.push_back({"search.png", QSize(16, 16), paintSearch, {1, 2}});
    pictures.push_back({"close-16.png", QSize(16, 16), paintClose, {1, 2}});
    pictures.push_back({"home_btn_icon.png", QSize(24, 24), paintHome, {1, 2}});

    // The cards scale their icon into 40 x 40; one file at twice that size serves both densities.
    const struct
    {
        const char* id;
        QColor accent;
        const char* label;
    } modules[] = {{"pdf", QColor(244, 63, 94), "PDF"},      {"pst", QColor(59, 130, 246), "PST"},
                   {"winmail", QColor(14, 165, 233), "DAT"}, {"wpd", QColor(132, 204, 22), "WPD"},
                   {"djvu", QColor(245, 158, 11), "DJVU"},   {"xps", QColor(20, 184, 166), "XPS"},
                   {"visio", QColor(99, 102, 241), "VSD"}};
    for (const auto& m : modules) {
        const Paint icon = moduleIcon(m.accent, QString::fromLatin1(m.label));
        pictures.push_back({QStringLiteral("%1_btn_icon.png").arg(QLatin1String(m.id)),
                            QSize(80, 80),
                            [icon](QPainter& p) {
                                p.scale(2, 2);
                                icon(p);
                            },
                            {1}});
    }

    QStringList files;
    for (const Picture& picture : pictures) {
        for (int scale : picture.scales) {
            const QString name = scaledName(picture.name, scale);
            if (!writeFile(out.filePath(name), pngBytes(render(picture.size, scale, picture.paint)))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
                return 1;
            }
            files << name;
        }
    }

    for (const Edition& edition : kEditions) {
        const QString icns = QString::fromLatin1(edition.file);
        if (!writeFile(out.filePath(icns), icnsBytes(edition)))
            return 1;
        files << icns;
    }

    // The About dialog's form names this picture before it puts the edition's icon in its place.
    const QByteArray ico = encode(renderAppIcon(kEditions[0], 64), "ico");
    if (ico.isEmpty() || !writeFile(out.filePath("logo.ico"), ico))
        return 1;

    files.sort();
    QString qrc;
    QTextStream s(&qrc);
    s << "<!-- Written by tools/make_images.sh; do not edit. -->\n<RCC>\n    <qresource prefix=\"/img\">\n";
    for (const QString& f : files)
        s << "        <file>" << f.toHtmlEscaped() << "</file>\n";
    s << "    </qresource>\n    <qresource prefix=\"/resource\">\n"
      << "        <file>logo.ico</file>\n    </qresource>\n</RCC>\n";
    if (!writeFile(out.filePath("img.qrc"), qrc.toUtf8()))
        return 1;
    std::printf("%d pictures written to %s\n", int(files.size()) + 1, qPrintable(out.path()));
    return 0;
}
