// The symbols of the Settings window's rows, sidebar and notary key sheet: neutral shapes of our own.
#include "Quillmark/UI/Kit/SymbolPainting.hpp"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace qm::kit::symbols {

namespace {

// Positions and sizes here and in the painters below are fractions of a unit square with y growing
// downwards, so the painter must already be scaled to the symbol's side.
QPainterPath disc(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

/// A four-pointed star with concave sides.
QPainterPath sparkle(QPointF centre, double radius) {
    // The control points sit on the diagonals at 0.22 of the radius. At 0.5 they would lie on the
    // straight line between two points and give a plain diamond; the smaller value pulls each side
    // in. For radius 1 the middle of a side comes to 0.36 on both axes instead of 0.5.
    const double waist = radius * 0.22;
    QPainterPath path(QPointF(centre.x(), centre.y() - radius));
    path.quadTo(QPointF(centre.x() + waist, centre.y() - waist), QPointF(centre.x() + radius, centre.y()));
    path.quadTo(QPointF(centre.x() + waist, centre.y() + waist), QPointF(centre.x(), centre.y() + radius));
    path.quadTo(QPointF(centre.x() - waist, centre.y() + waist), QPointF(centre.x() - radius, centre.y()));
    path.quadTo(QPointF(centre.x() - waist, centre.y() - waist), QPointF(centre.x(), centre.y() - radius));
    return path;
}

QPainterPath bellBody() {
    QPainterPath bell(QPointF(0.5, 0.12));
    bell.cubicTo(QPointF(0.3, 0.12), QPointF(0.24, 0.28), QPointF(0.24, 0.46));
    bell.lineTo(0.24, 0.62);
    bell.lineTo(0.12, 0.76);
    bell.lineTo(0.88, 0.76);
    bell.lineTo(0.76, 0.62);
    bell.lineTo(0.76, 0.46);
    bell.cubicTo(QPointF(0.76, 0.28), QPointF(0.7, 0.12), QPointF(0.5, 0.12));
    bell.addEllipse(QPointF(0.5, 0.84), 0.09, 0.07);
    bell.addEllipse(QPointF(0.5, 0.1), 0.05, 0.05);
    bell.setFillRule(Qt::WindingFill);
    return bell.simplified();
}

void bellBadgeFill(QPainter& p, const QColor& tint) {
    // The bell with a gap cut around its badge, as the badge sits in front of it.
    QPainterPath gap = disc(QPointF(0.78, 0.22), 0.2);
    // The gap is cut out of the bell, not painted over it, so the background shows through. Its
    // radius of 0.2 against the badge's 0.14 leaves a ring 0.06 wide; both discs must keep the
    // same centre for the ring to stay even.
    fill(p, tint, bellBody().subtracted(gap));
    fill(p, tint, disc(QPointF(0.78, 0.22), 0.14));
}

void bellSlashFill(QPainter& p, const QColor& tint) {
    QPainterPath slash(QPointF(0.12, 0.1));
    slash.lineTo(0.88, 0.9);
    QPainterPathStroker gapStroker;
    gapStroker.setWidth(0.2);
    gapStroker.setCapStyle(Qt::RoundCap);
    fill(p, tint, bellBody().subtracted(gapStroker.createStroke(slash)));
    stroke(p, tint, 0.08, slash);
}

void infoCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    QPainterPath bar(QPointF(0.5, 0.46));
    bar.lineTo(0.5, 0.74);
    stroke(p, Qt::white, 0.11, bar);
    fill(p, Qt::white, disc(QPointF(0.5, 0.3), 0.065));
}

void arrowDownCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    QPainterPath arrow(QPointF(0.5, 0.26));
    arrow.lineTo(0.5, 0.72);
    arrow.moveTo(0.3, 0.54);
    arrow.lineTo(0.5, 0.74);
    arrow.lineTo(0.7, 0.54);
    stroke(p, Qt::white, 0.1, arrow);
}

void clockFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    QPainterPath hands(QPointF(0.5, 0.22));
    hands.lineTo(0.5, 0.52);
    hands.lineTo(0.7, 0.64);
    stroke(p, Qt::white, 0.09, hands);
}

void checkmarkShieldFill(QPainter& p, const QColor& tint) {
    QPainterPath shield(QPointF(0.5, 0.06));
    shield.lineTo(0.86, 0.2);
    shield.cubicTo(QPointF(0.86, 0.6), QPointF(0.72, 0.82), QPointF(0.5, 0.95));
    // This curve mirrors the one above about x = 0.5, with its points in reverse order: 0.72 pairs
    // with 0.28 and 0.86 with 0.14. A change on one side needs its mirror on the other.
    shield.cubicTo(QPointF(0.28, 0.82), QPointF(0.14, 0.6), QPointF(0.14, 0.2));
    shield.closeSubpath();
    fill(p, tint, shield);
    QPainterPath check(QPointF(0.32, 0.5));
    check.lineTo(0.46, 0.64);
    check.lineTo(0.69, 0.37);
    stroke(p, Qt::white, 0.09, check);
}

void wrenchAndScrewdriverFill(QPainter& p, const QColor& tint) {
    // The screwdriver from top left to bottom right: handle, then blade.
    QPainterPath blade(QPointF(0.38, 0.38));
    blade.lineTo(0.84, 0.84);
    stroke(p, tint, 0.09, blade);
    QPainterPath handle(QPointF(0.12, 0.12));
    handle.lineTo(0.34, 0.34);
    stroke(p, tint, 0.2, handle);
    // The wrench from bottom left to top right, its open jaw at the top.
    QPainterPath shaft(QPointF(0.2, 0.8));
    shaft.lineTo(0.6, 0.4);
    stroke(p, tint, 0.13, shaft);
    QPainterPath head = disc(QPointF(0.72, 0.28), 0.2);
    QPainterPath jaw;
    jaw.addRect(QRectF(0.7, 0.0, 0.14, 0.3));
    // A QTransform applies its last call first: the jaw is moved to the origin, turned by 45
    // degrees and moved back, so it turns about the head's centre. With y downwards a positive
    // angle turns clockwise, so the upright slot opens to the upper right, in line with the shaft:
    // (0.72, 0.08) goes to about (0.86, 0.14).
    QTransform turn;
    turn.translate(0.72, 0.28);
    turn.rotate(45);
    turn.translate(-0.72, -0.28);
    fill(p, tint, head.subtracted(turn.map(jaw)));
}

void archiveboxFill(QPainter& p, const QColor& tint) {
    QPainterPath box;
    // The lid ends at y = 0.36 and the body starts at 0.4, so a strip of 0.04 between them stays
    // bare.
    box.addRoundedRect(QRectF(0.06, 0.14, 0.88, 0.22), 0.05, 0.05);
    box.addRoundedRect(QRectF(0.12, 0.4, 0.76, 0.48), 0.06, 0.06);
    fill(p, tint, box);
    QPainterPath slot(QPointF(0.38, 0.54));
    slot.lineTo(0.62, 0.54);
    stroke(p, Qt::white, 0.08, slot);
}

void docFill(QPainter& p, const QColor& tint) {
    QPainterPath page(QPointF(0.18, 0.08));
    page.lineTo(0.56, 0.08);
    page.lineTo(0.82, 0.34);
    page.lineTo(0.82, 0.92);
    page.lineTo(0.18, 0.92);
    page.closeSubpath();
    fill(p, tint, page);
    QPainterPath fold(QPointF(0.56, 0.1));
    fold.lineTo(0.56, 0.34);
    fold.lineTo(0.8, 0.34);
    stroke(p, Qt::white, 0.06, fold);
}

void sparkles(QPainter& p, const QColor& tint) {
    QPainterPath stars = sparkle(QPointF(0.42, 0.56), 0.34);
    stars.addPath(sparkle(QPointF(0.8, 0.2), 0.16));
    stars.addPath(sparkle(QPointF(0.82, 0.8), 0.1));
    stars.setFillRule(Qt::WindingFill);
    fill(p, tint, stars);
}

void internaldriveFill(QPainter& p, const QColor& tint) {
    QPainterPath drive;
    drive.addRoundedRect(QRectF(0.06, 0.26, 0.88, 0.48), 0.12, 0.12);
    fill(p, tint, drive);
    QPainterPath line(QPointF(0.06, 0.54));
    line.lineTo(0.94, 0.54);
    stroke(p, Qt::white, 0.04, line);
    fill(p, Qt::white, disc(QPointF(0.78, 0.64), 0.045));
}

void stethoscope(QPainter& p, const QColor& tint) {
    // Two ear tubes meeting in a U, the tube down and round to the chest piece.
    QPainterPath tubes(QPointF(0.18, 0.1));
    tubes.lineTo(0.18, 0.4);
    tubes.cubicTo(QPointF(0.18, 0.62), QPointF(0.5, 0.62), QPointF(0.5, 0.4));
    tubes.lineTo(0.5, 0.1);
    // The U's lowest point is at y = 0.565, since the curve goes only three quarters of the way to
    // its control points. A start at 0.58 lies within the 0.07 stroke, so the tube joins without a
    // gap.
    tubes.moveTo(0.34, 0.58);
    tubes.cubicTo(QPointF(0.34, 0.9), QPointF(0.76, 0.92), QPointF(0.76, 0.62));
    stroke(p, tint, 0.07, tubes);
    p.setPen(strokePen(tint, 0.07));
    // drawEllipse fills with the current brush, so it is cleared to leave a ring. The pen and
    // brush stay set on the painter afterwards.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.76, 0.5), 0.1, 0.1);
}

void arrowLeftArrowRight(QPainter& p, const QColor& tint) {
    QPainterPath arrows(QPointF(0.1, 0.34));
    arrows.lineTo(0.86, 0.34);
    arrows.moveTo(0.7, 0.18);
    arrows.lineTo(0.86, 0.34);
    arrows.lineTo(0.7, 0.5);
    // The lower arrow is the upper one turned by half a circle about (0.5, 0.51): x becomes 1 - x
    // and y becomes 1.02 - y, so (0.7, 0.18) gives (0.3, 0.84).
    arrows.moveTo(0.9, 0.68);
    arrows.lineTo(0.14, 0.68);
    arrows.moveTo(0.3, 0.52);
    arrows.lineTo(0.14, 0.68);
    arrows.lineTo(0.3, 0.84);
    stroke(p, tint, 0.08, arrows);
}

void shippingboxFill(QPainter& p, const QColor& tint) {
    QPainterPath box(QPointF(0.5, 0.06));
    box.lineTo(0.9, 0.26);
    box.lineTo(0.9, 0.74);
    box.lineTo(0.5, 0.94);
    box.lineTo(0.1, 0.74);
    box.lineTo(0.1, 0.26);
    box.closeSubpath();
    fill(p, tint, box);
    QPainterPath edges(QPointF(0.1, 0.26));
    edges.lineTo(0.5, 0.46);
    edges.lineTo(0.9, 0.26);
    edges.moveTo(0.5, 0.46);
    edges.lineTo(0.5, 0.94);
    // This band joins the midpoints of two opposite edges of the top face: (0.3, 0.16) is halfway
    // from (0.1, 0.26) to (0.5, 0.06).
    edges.moveTo(0.3, 0.16);
    edges.lineTo(0.7, 0.36);
    stroke(p, Qt::white, 0.05, edges);
}

void handRaisedFill(QPainter& p, const QColor& tint) {
    QPainterPath hand;
    // Four fingers, then the thumb, then the palm they grow from.
    const double fingers[][3] = {{0.3, 0.22, 0.5}, {0.43, 0.12, 0.5}, {0.56, 0.14, 0.5}, {0.69, 0.24, 0.5}};
    // Each entry is a finger's middle x, its top and its length. The middles are 0.13 apart and
    // the width is 0.11, so 0.02 stays open between two fingers above the palm.
    for (const auto& f : fingers)
        hand.addRoundedRect(QRectF(f[0] - 0.055, f[1], 0.11, f[2]), 0.055, 0.055);
    QPainterPath thumb(QPointF(0.22, 0.56));
    thumb.lineTo(0.12, 0.44);
    QPainterPathStroker thick;
    thick.setWidth(0.11);
    thick.setCapStyle(Qt::RoundCap);
    hand.addPath(thick.createStroke(thumb));
    hand.addRoundedRect(QRectF(0.22, 0.46, 0.53, 0.42), 0.2, 0.2);
    // The rounded rectangles run the same way round, so the winding rule makes them one solid
    // shape; the default odd-even rule would leave holes where the fingers overlap the palm.
    hand.setFillRule(Qt::WindingFill);
    fill(p, tint, hand.simplified());
}

void arrowTriangleCirclepath(QPainter& p, const QColor& tint) {
    // Two arcs chasing each other round a circle, each ending in a triangular head.
    const QRectF ring(0.14, 0.14, 0.72, 0.72);
    QPainterPath arcs;
    // Qt counts angles counterclockwise from three o'clock, so a sweep of -120 runs clockwise:
    // from 150 over the top to 30, then from -30 under the bottom to -150. That leaves 60 degrees
    // open on each side. arcMoveTo starts each arc afresh; arcTo alone would draw a line from the
    // end of the last one.
    arcs.arcMoveTo(ring, 150);
    arcs.arcTo(ring, 150, -120);
    arcs.arcMoveTo(ring, -30);
    arcs.arcTo(ring, -30, -120);
    stroke(p, tint, 0.08, arcs);
    QPainterPath heads(QPointF(0.68, 0.12));
    heads.lineTo(0.9, 0.32);
    heads.lineTo(0.63, 0.38);
    heads.closeSubpath();
    heads.moveTo(0.32, 0.88);
    heads.lineTo(0.1, 0.68);
    heads.lineTo(0.37, 0.62);
    heads.closeSubpath();
    fill(p, tint, heads);
}

void flask(QPainter& p, const QColor& tint) {
    QPainterPath glass(QPointF(0.38, 0.1));
    glass.lineTo(0.38, 0.4);
    glass.lineTo(0.14, 0.82);
    glass.quadTo(QPointF(0.1, 0.92), QPointF(0.22, 0.92));
    glass.lineTo(0.78, 0.92);
    glass.quadTo(QPointF(0.9, 0.92), QPointF(0.86, 0.82));
    glass.lineTo(0.62, 0.4);
    glass.lineTo(0.62, 0.1);
    glass.moveTo(0.3, 0.1);
    glass.lineTo(0.7, 0.1);
    // At y = 0.66 the sloping wall is at about x = 0.23, so a level from 0.24 to 0.76 meets both
    // walls within the stroke.
    glass.moveTo(0.24, 0.66);
    glass.lineTo(0.76, 0.66);
    stroke(p, tint, 0.07, glass);
}

void keyHorizontal(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.075));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.26, 0.5), 0.16, 0.16);
    QPainterPath shaft(QPointF(0.42, 0.5));
    shaft.lineTo(0.94, 0.5);
    shaft.moveTo(0.84, 0.5);
    shaft.lineTo(0.84, 0.66);
    shaft.moveTo(0.72, 0.5);
    shaft.lineTo(0.72, 0.62);
    stroke(p, tint, 0.075, shaft);
}

void gearshapeFill(QPainter& p, const QColor& tint) {
    QPainterPath gear = gearOutline(0.48, 0.38);
    fill(p, tint, gear);
    // The hub, white like every inner mark (cut out where the symbol stands on a badge).
    fill(p, Qt::white, disc(QPointF(0.5, 0.5), 0.15));
}

} // namespace

// The painters above have internal linkage, so other files reach them through this table, and a
// new symbol needs an entry here. It is built on the first call and lives until the program ends,
// so the returned reference stays valid. The names are string_views and own nothing: they have to
// be literals or text that lives as long.
const std::vector<std::pair<std::string_view, SymbolPainter>>& settingsPainters() {
    static const std::vector<std::pair<std::string_view, SymbolPainter>> painters{
        {"archivebox.fill", archiveboxFill},
        {"arrow.down.circle.fill", arrowDownCircleFill},
        {"arrow.left.arrow.right", arrowLeftArrowRight},
        {"arrow.triangle.2.circlepath", arrowTriangleCirclepath},
        {"bell.badge.fill", bellBadgeFill},
        {"bell.slash.fill", bellSlashFill},
        {"checkmark.shield.fill", checkmarkShieldFill},
        {"clock.fill", clockFill},
        {"doc.fill", docFill},
        {"flask", flask},
        {"gearshape.fill", gearshapeFill},
        {"hand.raised.fill", handRaisedFill},
        {"info.circle.fill", infoCircleFill},
        {"internaldrive.fill", internaldriveFill},
        {"key.horizontal", keyHorizontal},
        {"shippingbox.fill", shippingboxFill},
        {"sparkles", sparkles},
        {"stethoscope", stethoscope},
        {"wrench.and.screwdriver.fill", wrenchAndScrewdriverFill},
    };
    return painters;
}

} // namespace qm::kit::symbols
