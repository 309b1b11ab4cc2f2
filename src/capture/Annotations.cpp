/*
 * Stores, restores, draws and hit-tests the annotation marks laid over an ultrasound still. Marks
 * keep their positions as fractions of the still. paintOverlay maps them into whatever rectangle
 * the still is drawn in and scales line widths and text from that rectangle's smaller side, while
 * rulerLabel and markAt work in the still's own pixels. overlayToText and overlayFromText convert
 * an Overlay to and from compact JSON, and burnIn paints the overlay onto a copy of the still at
 * its own size.
 */
#include "capture/Annotations.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace usws::capture {

namespace {

// Listed in BodyRegion's order: a stored region is written by indexing this table, and on reading
// the key is matched back to its index.
const char* const kRegionKeys[] = {"abdomen", "pelvis", "breast-left", "breast-right", "thyroid", "heart", "limb", "fetus"};

// A value outside the four kinds is written as an arrow.
const char* kindKey(Mark::Kind k) {
    switch (k) {
    case Mark::Kind::BodyMark: return "body";
    case Mark::Kind::Arrow: return "arrow";
    case Mark::Kind::Text: return "text";
    case Mark::Kind::Ruler: return "ruler";
    }
    return "arrow";
}

// A point is stored as a two-number array; any other JSON value reads back as 0,0.
QJsonArray point(QPointF p) { return {p.x(), p.y()}; }
QPointF point(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return a.size() == 2 ? QPointF(a[0].toDouble(), a[1].toDouble()) : QPointF();
}

// Annotation colours of ultrasound screens: yellow marks with a dark rim readable on any grey.
const QColor kMarkColour(255, 221, 0);
const QColor kRim(0, 0, 0, 200);

}  // namespace

// Indexes the names by the enum value, so the table must follow BodyRegion's order.
QString bodyRegionName(BodyRegion r) {
    static const char* const names[] = {"腹部", "盆腔", "左乳", "右乳", "甲状腺", "心脏", "肢体", "胎儿"};
    return QString::fromUtf8(names[int(r)]);
}

// Each mark writes its kind and a, then only the fields its kind draws with: a body mark its
// region, size, probe and angle, an arrow or ruler its b, and a text its string.
std::string overlayToText(const Overlay& o) {
    QJsonArray marks;
    for (const Mark& m : o.marks) {
        QJsonObject j{{"kind", kindKey(m.kind)}, {"a", point(m.a)}};
        switch (m.kind) {
        case Mark::Kind::BodyMark:
            j["region"] = kRegionKeys[int(m.region)];
            j["size"] = m.size;
            j["probe"] = point(m.probe);
            j["angle"] = m.angle;
            break;
        case Mark::Kind::Arrow:
        case Mark::Kind::Ruler: j["b"] = point(m.b); break;
        case Mark::Kind::Text: j["text"] = m.text; break;
        }
        marks.append(j);
    }
    QJsonObject root{{"marks", marks}};
    // Zero means uncalibrated and is left out; reading a missing value gives 0 again.
    if (o.mmPerPixel > 0) root["mmPerPixel"] = o.mmPerPixel;
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

Overlay overlayFromText(const std::string& text, bool* ok) {
    Overlay o;
    // Empty text is a valid empty overlay, so ok starts true for it. Any other text leaves ok
    // false until parsing succeeds.
    if (ok) *ok = text.empty();
    if (text.empty()) return o;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return o;
    const QJsonObject root = doc.object();
    // A missing or negative calibration reads as 0.
    o.mmPerPixel = std::max(0.0, root.value("mmPerPixel").toDouble());
    for (const QJsonValue& v : root.value("marks").toArray()) {
        const QJsonObject j = v.toObject();
        const QString kind = j.value("kind").toString();
        Mark m;
        m.a = point(j.value("a"));
        if (kind == "body") {
            m.kind = Mark::Kind::BodyMark;
            const QString region = j.value("region").toString();
            bool known = false;
            for (int i = 0; i < 8; ++i)
                if (region == kRegionKeys[i]) m.region = BodyRegion(i), known = true;
            // A body mark naming an unknown region is dropped rather than given a default region.
            if (!known) continue;
            // A missing size reads as 0.24, and any size is held between 0.05 and 1 of the still's
            // smaller side.
            m.size = std::clamp(j.value("size").toDouble(0.24), 0.05, 1.0);
            m.probe = point(j.value("probe"));
            m.angle = j.value("angle").toDouble();
        } else if (kind == "arrow" || kind == "ruler") {
            m.kind = kind == "arrow" ? Mark::Kind::Arrow : Mark::Kind::Ruler;
            m.b = point(j.value("b"));
        } else if (kind == "text") {
            m.kind = Mark::Kind::Text;
            // Stored text longer than 200 characters is cut there.
            m.text = j.value("text").toString().left(200);
        } else {
            continue;
        }
        o.marks.push_back(m);
    }
    // Reached after every mark has been read or skipped, so ok is true even when some marks were
    // dropped.
    if (ok) *ok = true;
    return o;
}

QString rulerLabel(const Mark& ruler, QSize still, double mmPerPixel) {
    // Fractions become still pixels per axis before measuring. For example, a=(0.1,0.1) and
    // b=(0.4,0.5) on a 400x300 still give dx 120 and dy 120, about 169.7 px. That shows as "170
    // px", or as "17.0 mm" at 0.1 mm per pixel.
    const double dx = (ruler.b.x() - ruler.a.x()) * still.width(), dy = (ruler.b.y() - ruler.a.y()) * still.height();
    const double px = std::hypot(dx, dy);
    if (mmPerPixel > 0) return QStringLiteral("%1 mm").arg(px * mmPerPixel, 0, 'f', 1);
    return QStringLiteral("%1 px").arg(std::lround(px));
}

void paintBodyPictogram(QPainter& p, BodyRegion r, const QRectF& box) {
    p.save();
    p.translate(box.topLeft());
    // The pictograms are drawn in a 100 by 100 space scaled into box. The save and restore leave
    // the caller's transform, pen and brush as they were.
    p.scale(box.width() / 100.0, box.height() / 100.0);
    // A light body on a dark plate, as scanners draw them.
    p.setBrush(QColor(40, 40, 40, 180));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 100, 100), 8, 8);
    QPen outline(QColor(235, 235, 235), 3.0);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (r) {
    case BodyRegion::Abdomen:
        // Trunk from the ribs to the hips, with the navel.
        path.moveTo(28, 10);
        path.cubicTo(22, 35, 26, 60, 22, 90);
        path.lineTo(78, 90);
        path.cubicTo(74, 60, 78, 35, 72, 10);
        path.moveTo(28, 22);
        path.quadTo(50, 34, 72, 22);
        p.drawPath(path);
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QPointF(50, 60), 2.5, 2.5);
        break;
    case BodyRegion::Pelvis:
        // Two iliac wings and the pelvic ring.
        path.moveTo(50, 70);
        path.cubicTo(30, 72, 12, 50, 16, 22);
        path.cubicTo(28, 30, 40, 34, 46, 46);
        path.moveTo(50, 70);
        path.cubicTo(70, 72, 88, 50, 84, 22);
        path.cubicTo(72, 30, 60, 34, 54, 46);
        p.drawPath(path);
        p.drawEllipse(QPointF(50, 72), 14, 10);
        p.drawLine(QPointF(50, 20), QPointF(50, 44));
        break;
    case BodyRegion::BreastLeft:
    case BodyRegion::BreastRight: {
        p.drawEllipse(QPointF(50, 54), 32, 32);
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QPointF(50, 54), 4, 4);
        p.setBrush(Qt::NoBrush);
        // The axillary tail towards the armpit of its side (the still is viewed facing the patient).
        const bool left = r == BodyRegion::BreastLeft;
        // The left breast's tail goes to the right of the pictogram and the right breast's to the
        // left. The side letter sits in the bottom corner away from the tail.
        p.drawLine(QPointF(left ? 72 : 28, 30), QPointF(left ? 88 : 12, 14));
        QFont f = p.font();
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(left ? 4 : 76, 76, 20, 22), Qt::AlignCenter, left ? QStringLiteral("L") : QStringLiteral("R"));
        break;
    }
    case BodyRegion::Thyroid:
        // The two lobes joined by the isthmus, over the trachea.
        p.drawLine(QPointF(50, 8), QPointF(50, 92));
        path.addEllipse(QPointF(33, 50), 13, 28);
        path.addEllipse(QPointF(67, 50), 13, 28);
        p.drawPath(path);
        p.drawLine(QPointF(44, 60), QPointF(56, 60));
        break;
    case BodyRegion::Heart:
        path.moveTo(50, 86);
        path.cubicTo(18, 62, 10, 40, 22, 26);
        path.cubicTo(32, 14, 46, 20, 50, 32);
        path.cubicTo(54, 20, 68, 14, 78, 26);
        path.cubicTo(90, 40, 82, 62, 50, 86);
        p.drawPath(path);
        p.drawLine(QPointF(42, 34), QPointF(56, 70));  // the septum
        break;
    case BodyRegion::Limb:
        // An arm from shoulder to hand, bent at the elbow.
        path.moveTo(20, 10);
        path.lineTo(36, 52);
        path.lineTo(74, 80);
        path.moveTo(32, 8);
        path.lineTo(46, 46);
        path.lineTo(80, 70);
        p.drawPath(path);
        p.drawEllipse(QPointF(84, 82), 7, 7);
        break;
    case BodyRegion::Fetus:
        // Head and curled body inside the uterus.
        p.drawEllipse(QPointF(50, 50), 44, 42);
        p.drawEllipse(QPointF(40, 34), 14, 13);
        path.moveTo(52, 38);
        path.cubicTo(72, 44, 74, 70, 56, 76);
        path.cubicTo(44, 80, 36, 70, 40, 56);
        p.drawPath(path);
        break;
    }
    p.restore();
}

namespace {

void rimmedLine(QPainter& p, QLineF line, double width) {
    // The rim is drawn first and 2 wider, so the yellow line on top leaves a dark border 1 wide on
    // each side.
    p.setPen(QPen(kRim, width + 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(line);
    p.setPen(QPen(kMarkColour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(line);
}

// Outlines the glyphs with a dark pen, then fills them yellow, so text reads like the rimmed
// lines. Sizes below 8 pixels are raised to 8.
void rimmedText(QPainter& p, QPointF at, const QString& text, int pixelSize) {
    QFont f = p.font();
    f.setPixelSize(std::max(8, pixelSize));
    QPainterPath path;
    path.addText(at, f, text);
    p.setPen(QPen(kRim, std::max(2.0, pixelSize / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kMarkColour);
    p.drawPath(path);
}

}  // namespace

void paintOverlay(QPainter& p, const Overlay& o, const QRectF& target, QSize still) {
    if (o.empty() || target.isEmpty() || still.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Clipping keeps marks that reach past the still's edge from spilling outside target.
    p.setClipRect(target);
    auto at = [&](QPointF f) { return QPointF(target.x() + f.x() * target.width(), target.y() + f.y() * target.height()); };
    // For a 640x480 target the unit is 480: the base line is 3 wide, arrows 4.5 wide, arrowheads
    // about 26.7 long and text 43 pixels high.
    const double unit = std::min(target.width(), target.height());  // marks scale with the drawn still
    const double line = std::max(1.0, unit / 160.0);
    for (const Mark& m : o.marks) {
        switch (m.kind) {
        case Mark::Kind::BodyMark: {
            // With the default size 0.24 and a unit of 480, the pictogram is 115.2 pixels square
            // and centred on a.
            const double side = m.size * unit;
            const QPointF c = at(m.a);
            const QRectF box(c.x() - side / 2, c.y() - side / 2, side, side);
            paintBodyPictogram(p, m.region, box);
            // The probe: a bar across its footprint with a dot at the marked end.
            p.save();
            // The probe's offset is a fraction of the pictogram's side, measured from its centre.
            // The rotation turns the bar about that point by angle degrees.
            p.translate(box.center() + QPointF(m.probe.x() * side, m.probe.y() * side));
            p.rotate(m.angle);
            const double half = side * 0.22;
            p.setPen(QPen(QColor(255, 80, 80), std::max(2.0, side / 18.0), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(-half, 0), QPointF(half, 0));
            p.setBrush(QColor(255, 80, 80));
            // The dot marks the bar's -half end and rotates with it.
            p.drawEllipse(QPointF(-half, 0), side / 22.0, side / 22.0);
            p.restore();
            break;
        }
        case Mark::Kind::Arrow: {
            const QLineF l(at(m.a), at(m.b));
            rimmedLine(p, l, line * 1.5);
            // Head: two strokes back from the tip.
            const double len = std::max(6.0, unit / 18.0);
            const double angle = std::atan2(l.dy(), l.dx());
            // The two head strokes leave the tip at 0.45 radians on either side of the reversed
            // shaft direction.
            for (double side : {+0.45, -0.45}) {
                const QPointF back(l.p2().x() - len * std::cos(angle + side), l.p2().y() - len * std::sin(angle + side));
                rimmedLine(p, QLineF(l.p2(), back), line * 1.5);
            }
            break;
        }
        case Mark::Kind::Text:
            rimmedText(p, at(m.a), m.text, int(unit / 11.0));
            break;
        case Mark::Kind::Ruler: {
            const QLineF l(at(m.a), at(m.b));
            rimmedLine(p, l, line);
            // End ticks across the line.
            const QLineF normal = l.length() > 0 ? l.normalVector().unitVector() : QLineF(0, 0, 0, 1);
            // Each tick reaches unit/40 to both sides of its end.
            const QPointF n(normal.dx() * unit / 40.0, normal.dy() * unit / 40.0);
            for (QPointF end : {l.p1(), l.p2()}) rimmedLine(p, QLineF(end - n, end + n), line);
            // The label measures in the still's pixels rather than the drawn size, so it reads the
            // same at any drawn size.
            rimmedText(p, l.center() + QPointF(unit / 40.0, -unit / 40.0), rulerLabel(m, still, o.mmPerPixel), int(unit / 14.0));
            break;
        }
        }
    }
    p.restore();
}

QImage burnIn(const QImage& still, const Overlay& o) {
    // Painting happens on the converted copy, so still itself is left untouched. A null result is
    // returned without painting.
    QImage out = still.convertToFormat(QImage::Format_RGB32);
    if (o.empty() || out.isNull()) return out;
    QPainter p(&out);
    // The target is the whole image at its own size, so marks are placed and scaled for the
    // still's pixels.
    paintOverlay(p, o, QRectF(QPointF(0, 0), QSizeF(out.size())), out.size());
    return out;
}

// Distances are measured in the still's pixels, so reach is in still pixels too.
int markAt(const Overlay& o, QPointF f, QSize still, double reach) {
    const QPointF pt(f.x() * still.width(), f.y() * still.height());
    auto px = [&](QPointF q) { return QPointF(q.x() * still.width(), q.y() * still.height()); };
    auto toSegment = [](QPointF p, QPointF a, QPointF b) {
        const QPointF d = b - a;
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        const QPointF c = a + t * d;
        return std::hypot(p.x() - c.x(), p.y() - c.y());
    };
    int best = -1;
    // Starting at reach means a mark counts only when it is strictly nearer than reach. When no
    // mark is, -1 comes back.
    double bestDistance = reach;
    // The last drawn is on top: it wins a tie.
    for (int i = int(o.marks.size()) - 1; i >= 0; --i) {
        // Walking from the last mark with a strict < keeps the later mark when two are equally
        // near.
        const Mark& m = o.marks[std::size_t(i)];
        double d = 1e9;
        const double unit = std::min(still.width(), still.height());
        switch (m.kind) {
        case Mark::Kind::BodyMark: {
            const double half = m.size * unit / 2;
            const QPointF c = px(m.a);
            // The distance is zero anywhere inside the square pictogram. Outside it, the distance
            // is the larger of the horizontal and vertical distances past its edge.
            d = std::max({std::abs(pt.x() - c.x()) - half, std::abs(pt.y() - c.y()) - half, 0.0});
            break;
        }
        case Mark::Kind::Arrow:
        // This is the distance to the nearest point of the segment: the projection t is clamped to
        // 0..1, and a zero-length segment measures to a.
        case Mark::Kind::Ruler: d = toSegment(pt, px(m.a), px(m.b)); break;
        case Mark::Kind::Text: {
            const QPointF a = px(m.a);
            const double h = unit / 11.0;
            // An approximate text box: one line height wide per character, reaching from one
            // height above the baseline to a fifth of a height below it. Outside the box, the
            // distance is measured to the baseline start.
            const QRectF box(a.x(), a.y() - h, h * std::max<qsizetype>(1, m.text.size()), h * 1.2);
            d = box.contains(pt) ? 0 : std::hypot(pt.x() - a.x(), pt.y() - a.y());
            break;
        }
        }
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

}  // namespace usws::capture
