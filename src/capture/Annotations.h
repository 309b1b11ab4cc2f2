#pragma once
// Annotations on a still: a body mark (a pictogram of the body region with a probe line that can be
// turned), arrows, short texts and straight measuring lines. They are an overlay kept beside the
// still's pixels (which never change), stored as a small JSON text, and burnt in only where a picture
// is composed (the report picture). Positions are fractions of the still's width and height, so the
// same overlay fits the still at any size it is drawn.
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

namespace usws::capture {

enum class BodyRegion { Abdomen, Pelvis, BreastLeft, BreastRight, Thyroid, Heart, Limb, Fetus };
inline constexpr BodyRegion kBodyRegions[] = {BodyRegion::Abdomen,     BodyRegion::Pelvis,  BodyRegion::BreastLeft,
                                              BodyRegion::BreastRight, BodyRegion::Thyroid, BodyRegion::Heart,
                                              BodyRegion::Limb,        BodyRegion::Fetus};
// "腹部", "盆腔", "左乳", "右乳", "甲状腺", "心脏", "肢体", "胎儿"
QString bodyRegionName(BodyRegion r);

struct Mark {
    enum class Kind { BodyMark, Arrow, Text, Ruler };
    Kind kind = Kind::Arrow;
    // Body mark: a = centre, size = its width as a fraction of the still's smaller side; probe = the
    // probe's centre inside the pictogram (-0.5 … 0.5 of its size), angle in degrees.
    // Arrow: from a (tail) to b (head). Text: a = where its baseline starts. Ruler: from a to b.
    QPointF a, b;
    BodyRegion region = BodyRegion::Abdomen;
    double size = 0.24;
    QPointF probe;
    double angle = 0;
    QString text;
    bool operator==(const Mark&) const = default;
};

struct Overlay {
    std::vector<Mark> marks;
    double mmPerPixel = 0;  // the still's calibration; 0: measuring lines are given in pixels
    bool empty() const { return marks.empty(); }
    bool operator==(const Overlay&) const = default;
};

// The stored text of an overlay, and back. A text that is not an overlay (damaged, or of a later
// build) reads as an empty overlay with ok = false; marks of an unknown kind are skipped.
std::string overlayToText(const Overlay& o);
Overlay overlayFromText(const std::string& text, bool* ok = nullptr);

// The label of a measuring line: its length in the still's pixels ("123 px"), or in millimetres when
// the still carries a calibration ("12.3 mm").
QString rulerLabel(const Mark& ruler, QSize stillPixels, double mmPerPixel);

// Draws the overlay over a still drawn at `target` (the still is stillPixels in size).
void paintOverlay(QPainter& p, const Overlay& o, const QRectF& target, QSize stillPixels);
// The overlay over a string's worth of text form (empty draws nothing).
inline void paintOverlay(QPainter& p, const std::string& text, const QRectF& target, QSize stillPixels) {
    if (!text.empty()) paintOverlay(p, overlayFromText(text), target, stillPixels);
}
// One pictogram filling `box`, without its probe (the palette shows these).
void paintBodyPictogram(QPainter& p, BodyRegion r, const QRectF& box);
// A copy of the still with the overlay burnt in (the original is not touched).
QImage burnIn(const QImage& still, const Overlay& o);

// The mark whose drawing lies nearest to `point` (in the still's fractions), within `reach`; -1 when none.
int markAt(const Overlay& o, QPointF point, QSize stillPixels, double reachPixels = 12);

}  // namespace usws::capture
