/*
 * Turns a symbol name into painted output: an icon that repaints itself at any size, a pixmap, or
 * strokes laid straight into a painter already at work. Each entry point first asks painterFor for
 * a function pointer, looked up in the table here and then in the Settings table, and a null
 * pointer means the name is unknown. The function draws in unit coordinates, and the internal
 * paintSymbol maps that square onto the target rectangle and restores the painter afterwards.
 * Because of that restore, the drawing functions freely leave their pen and brush behind, and some
 * build on what an earlier call left.
 */
#include "Quillmark/UI/Kit/Symbols.hpp"

#include "Quillmark/UI/Kit/SymbolPainting.hpp"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace qm::kit {

namespace {

using symbols::filledDisc;
using symbols::stroke;
using symbols::strokePen;
using symbols::SymbolPainter;

// Scales the tick about the centre (0.5, 0.5), not the origin, so it stays in place as it grows or
// shrinks. With 1.15 the left end moves from x 0.22 to 0.5 - 0.28 * 1.15 = 0.178 and the right end
// from 0.78 to 0.822.
QPainterPath checkPath(double scale = 1.0) {
    const auto at = [scale](double x, double y) { return QPointF(0.5 + (x - 0.5) * scale, 0.5 + (y - 0.5) * scale); };
    QPainterPath path(at(0.22, 0.53));
    path.lineTo(at(0.42, 0.72));
    path.lineTo(at(0.78, 0.3));
    return path;
}

// The inset is the distance of the four ends from the square's edges, so a larger value gives a
// smaller cross: 0.2 spans 0.2 to 0.8, while 0.32 spans 0.32 to 0.68 and fits inside a disc.
QPainterPath crossPath(double inset) {
    QPainterPath path(QPointF(inset, inset));
    path.lineTo(1 - inset, 1 - inset);
    path.moveTo(1 - inset, inset);
    path.lineTo(inset, 1 - inset);
    return path;
}

// Only the bar's ends are given; the dot follows at a fixed distance. For a bottom of 0.56 the
// round cap reaches 0.615 and the dot, centred at 0.70 with radius 0.065, starts at 0.635, which
// leaves a gap of 0.02. Moving the dot nearer or thickening the bar would close it.
void exclamation(QPainter& p, const QColor& colour, double top, double bottom) {
    QPainterPath bar(QPointF(0.5, top));
    bar.lineTo(0.5, bottom);
    stroke(p, colour, 0.11, bar);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(0.5, bottom + 0.14), 0.065, 0.065);
}

void checkmark(QPainter& p, const QColor& tint) {
    stroke(p, tint, 0.11, checkPath(1.15));
}

// The ellipse is inset by 0.08 because half of the 0.08 pen falls outside it: the outer edge lands
// on 0.04 to 0.96, the same extent as filledDisc, so outlined and filled symbols match in size.
// The pen and the empty brush stay set for the caller.
void circle(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
}

// The disc has to come first, since the white mark is painted over it. The other filled symbols
// keep the same order.
void checkmarkCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    stroke(p, Qt::white, 0.1, checkPath(0.9));
}

void exclamationCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    exclamation(p, Qt::white, 0.24, 0.56);
}

void xmarkCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    stroke(p, Qt::white, 0.1, crossPath(0.32));
}

void xmark(QPainter& p, const QColor& tint) {
    stroke(p, tint, 0.1, crossPath(0.2));
}

void exclamationTriangleFill(QPainter& p, const QColor& tint) {
    QPainterPath triangle(QPointF(0.5, 0.08));
    triangle.lineTo(0.95, 0.88);
    triangle.lineTo(0.05, 0.88);
    triangle.closeSubpath();
    // Outlining in the tint as well as filling rounds the corners through the round join and grows
    // the shape by 0.04, so the base at 0.88 reaches 0.92. The mark's dot ends at 0.62 + 0.14 +
    // 0.065 = 0.825 and stays inside.
    p.setPen(strokePen(tint, 0.08));
    p.setBrush(tint);
    p.drawPath(triangle);
    exclamation(p, Qt::white, 0.36, 0.62);
}

// Neither sheet is filled, so the lines of both show where they overlap.
void docOnDoc(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.075));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.14, 0.08, 0.5, 0.62), 0.08, 0.08);
    p.drawRoundedRect(QRectF(0.36, 0.3, 0.5, 0.62), 0.08, 0.08);
}

void doc(QPainter& p, const QColor& tint) {
    QPainterPath page(QPointF(0.2, 0.06));
    page.lineTo(0.58, 0.06);
    page.lineTo(0.8, 0.28);
    page.lineTo(0.8, 0.94);
    page.lineTo(0.2, 0.94);
    page.closeSubpath();
    // The fold is a second subpath, started after the page is closed, so that its two lines don't
    // become part of the closed outline.
    page.moveTo(0.58, 0.06);
    page.lineTo(0.58, 0.28);
    page.lineTo(0.8, 0.28);
    stroke(p, tint, 0.075, page);
}

void gearshape(QPainter& p, const QColor& tint) {
    QPainterPath gear = symbols::gearOutline(0.47, 0.36);
    gear.addEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
    // With the odd-even rule the hub, which lies inside both the outline and the ellipse, counts
    // twice and stays open. Under the winding rule it could be filled in, so the rule is set here
    // and not left to the default.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(gear);
}

void sidebarLeft(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.075));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.06, 0.16, 0.88, 0.68), 0.12, 0.12);
    // The divider runs exactly from the frame's top edge at 0.16 to its bottom edge at 0.84; a
    // change to the frame must be carried over to it.
    QPainterPath lines(QPointF(0.38, 0.16));
    lines.lineTo(0.38, 0.84);
    lines.moveTo(0.15, 0.32);
    lines.lineTo(0.28, 0.32);
    lines.moveTo(0.15, 0.45);
    lines.lineTo(0.28, 0.45);
    stroke(p, tint, 0.06, lines);
}

void plus(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.5, 0.16));
    path.lineTo(0.5, 0.84);
    path.moveTo(0.16, 0.5);
    path.lineTo(0.84, 0.5);
    stroke(p, tint, 0.1, path);
}

void folder(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.06, 0.22));
    path.lineTo(0.38, 0.22);
    path.lineTo(0.46, 0.32);
    path.lineTo(0.94, 0.32);
    path.lineTo(0.94, 0.84);
    path.lineTo(0.06, 0.84);
    path.closeSubpath();
    stroke(p, tint, 0.075, path);
}

void arrowUpCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    QPainterPath arrow(QPointF(0.5, 0.74));
    arrow.lineTo(0.5, 0.28);
    arrow.moveTo(0.3, 0.46);
    arrow.lineTo(0.5, 0.26);
    arrow.lineTo(0.7, 0.46);
    stroke(p, Qt::white, 0.1, arrow);
}

// The dial comes from circle; the hands are one path, so they join with a rounded corner at (0.5,
// 0.52).
void clock(QPainter& p, const QColor& tint) {
    circle(p, tint);
    QPainterPath hands(QPointF(0.5, 0.24));
    hands.lineTo(0.5, 0.52);
    hands.lineTo(0.68, 0.62);
    stroke(p, tint, 0.075, hands);
}

void key(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.3, 0.5), 0.19, 0.19);
    // The shaft starts at 0.49, which is the ring's centre 0.3 plus its radius 0.19, so it meets
    // the ring without crossing into it.
    QPainterPath shaft(QPointF(0.49, 0.5));
    shaft.lineTo(0.92, 0.5);
    shaft.moveTo(0.8, 0.5);
    shaft.lineTo(0.8, 0.68);
    shaft.moveTo(0.68, 0.5);
    shaft.lineTo(0.68, 0.64);
    stroke(p, tint, 0.08, shaft);
}

void globe(QPainter& p, const QColor& tint) {
    circle(p, tint);
    // This ellipse sets no pen or brush of its own: it relies on circle having just left the
    // tinted 0.08 pen and no brush. It must stay ahead of the stroke below, which switches to a
    // thinner pen.
    p.drawEllipse(QRectF(0.3, 0.08, 0.4, 0.84));
    QPainterPath lines(QPointF(0.1, 0.5));
    lines.lineTo(0.9, 0.5);
    stroke(p, tint, 0.06, lines);
}

void lock(QPainter& p, const QColor& tint) {
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0.18, 0.44, 0.64, 0.48), 0.08, 0.08);
    QPainterPath shackle(QPointF(0.32, 0.46));
    shackle.lineTo(0.32, 0.32);
    // Qt measures angles counter-clockwise from three o'clock, so starting at 180 and sweeping
    // -180 goes from the left side over the top to the right side. Both legs end at 0.46, just
    // below the body's top edge at 0.44, so their ends disappear into the body.
    shackle.arcTo(QRectF(0.32, 0.1, 0.36, 0.4), 180, -180);
    shackle.lineTo(0.68, 0.46);
    stroke(p, tint, 0.08, shackle);
}

void arrowClockwise(QPainter& p, const QColor& tint) {
    QPainterPath arc;
    // Moving to the arc's start first matters: arcTo on an empty path would draw a line from (0,
    // 0). The sweep of -300 degrees runs clockwise from 80 to -220, the same as 140, and leaves a
    // gap of 60 degrees at the upper left.
    arc.arcMoveTo(QRectF(0.14, 0.14, 0.72, 0.72), 80);
    arc.arcTo(QRectF(0.14, 0.14, 0.72, 0.72), 80, -300);
    stroke(p, tint, 0.08, arc);
    QPainterPath head(QPointF(0.42, 0.06));
    head.lineTo(0.58, 0.15);
    head.lineTo(0.46, 0.3);
    stroke(p, tint, 0.08, head);
}

void infoCircle(QPainter& p, const QColor& tint) {
    circle(p, tint);
    QPainterPath bar(QPointF(0.5, 0.46));
    bar.lineTo(0.5, 0.72);
    stroke(p, tint, 0.09, bar);
    // The dot needs a fill and no outline, so the pen that stroke left has to be cleared;
    // otherwise the dot would grow by half the pen's width.
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.5, 0.3), 0.06, 0.06);
}

void infoCircleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
    QPainterPath bar(QPointF(0.5, 0.46));
    bar.lineTo(0.5, 0.72);
    stroke(p, Qt::white, 0.1, bar);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0.5, 0.3), 0.065, 0.065);
}

void trash(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.12, 0.22));
    path.lineTo(0.88, 0.22);
    path.moveTo(0.38, 0.22);
    path.lineTo(0.4, 0.1);
    path.lineTo(0.6, 0.1);
    path.lineTo(0.62, 0.22);
    path.moveTo(0.2, 0.22);
    path.lineTo(0.26, 0.92);
    path.lineTo(0.74, 0.92);
    path.lineTo(0.8, 0.22);
    stroke(p, tint, 0.075, path);
}

void chevronRight(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.36, 0.16));
    path.lineTo(0.68, 0.5);
    path.lineTo(0.36, 0.84);
    stroke(p, tint, 0.1, path);
}

void chevronDown(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.16, 0.36));
    path.lineTo(0.5, 0.68);
    path.lineTo(0.84, 0.36);
    stroke(p, tint, 0.1, path);
}

// The box's top edge is left open between 0.32 and 0.68 to let the arrow through.
// squareAndArrowDown uses the same box, so the two should change together.
void squareAndArrowUp(QPainter& p, const QColor& tint) {
    QPainterPath box(QPointF(0.32, 0.4));
    box.lineTo(0.18, 0.4);
    box.lineTo(0.18, 0.92);
    box.lineTo(0.82, 0.92);
    box.lineTo(0.82, 0.4);
    box.lineTo(0.68, 0.4);
    box.moveTo(0.5, 0.62);
    box.lineTo(0.5, 0.08);
    box.moveTo(0.32, 0.24);
    box.lineTo(0.5, 0.06);
    box.lineTo(0.68, 0.24);
    stroke(p, tint, 0.075, box);
}

void link(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.08));
    p.setBrush(Qt::NoBrush);
    // The turn must not reach whatever the caller draws next, hence the save and restore. The
    // origin moves to the centre first so that the rotation turns about it; the two capsules then
    // overlap from -0.08 to 0.08 along the slanted axis.
    p.save();
    p.translate(0.5, 0.5);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-0.42, -0.13, 0.5, 0.26), 0.13, 0.13);
    p.drawRoundedRect(QRectF(-0.08, -0.13, 0.5, 0.26), 0.13, 0.13);
    p.restore();
}

void arrowDown(QPainter& p, const QColor& tint) {
    QPainterPath arrow(QPointF(0.5, 0.12));
    arrow.lineTo(0.5, 0.86);
    arrow.moveTo(0.24, 0.6);
    arrow.lineTo(0.5, 0.86);
    arrow.lineTo(0.76, 0.6);
    stroke(p, tint, 0.12, arrow);
}

void arrowUturnBackward(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.84, 0.86));
    path.lineTo(0.84, 0.6);
    // The arc covers the quarter from three o'clock to twelve, so it starts at (0.84, 0.43) and
    // ends at (0.67, 0.26). arcTo adds the line from the path's current point to that start by
    // itself.
    path.arcTo(QRectF(0.5, 0.26, 0.34, 0.34), 0, 90);
    path.lineTo(0.2, 0.26);
    path.moveTo(0.38, 0.08);
    path.lineTo(0.2, 0.26);
    path.lineTo(0.38, 0.44);
    stroke(p, tint, 0.1, path);
}

void circleFill(QPainter& p, const QColor& tint) {
    filledDisc(p, tint);
}

void circleDotted(QPainter& p, const QColor& tint) {
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
        // Twelve dots stand 30 degrees apart. The loop stops before i = 12, which would paint the
        // first dot again and darken its edge. The outermost reach is 0.42 + 0.045 = 0.465 from
        // the centre, inside the square.
        const double angle = 2 * M_PI * i / dots;
        p.drawEllipse(QPointF(0.5 + 0.42 * std::cos(angle), 0.5 + 0.42 * std::sin(angle)), 0.045, 0.045);
    }
}

/// A rosette of twelve rounded points around a disc, holding a white check.
void checkmarkSealFill(QPainter& p, const QColor& tint) {
    QPainterPath seal;
    constexpr int points = 24;
    for (int i = 0; i <= points; ++i) {
        // Taking off a quarter turn puts the first tip at the top. Even steps are tips at 0.47 and
        // odd ones dips at 0.4, so 24 steps give twelve points; the count must stay even for the
        // tips and dips to meet up at the end.
        const double angle = 2 * M_PI * i / points - M_PI / 2;
        const double radius = i % 2 == 0 ? 0.47 : 0.4;
        const QPointF at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
        if (i == 0)
            seal.moveTo(at);
        else
            seal.lineTo(at);
    }
    seal.closeSubpath();
    // The thin outline in the tint rounds the points and adds 0.02, so the tips reach 0.49 and
    // still fit within half the square.
    p.setPen(strokePen(tint, 0.04));
    p.setBrush(tint);
    p.drawPath(seal);
    stroke(p, Qt::white, 0.1, checkPath(0.8));
}

/// Angle brackets around a slash: source code.
void chevronSlashChevron(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.3, 0.26));
    path.lineTo(0.08, 0.5);
    path.lineTo(0.3, 0.74);
    path.moveTo(0.7, 0.26);
    path.lineTo(0.92, 0.5);
    path.lineTo(0.7, 0.74);
    path.moveTo(0.58, 0.18);
    path.lineTo(0.42, 0.82);
    stroke(p, tint, 0.1, path);
}

// The corner cut always takes 0.22 off the right side, so the width has to be larger than that.
// For 0.2 and 0.8 the cut starts at 0.58, which gives the same page as doc draws.
QPainterPath pagePath(double left, double right) {
    QPainterPath page(QPointF(left, 0.06));
    page.lineTo(right - 0.22, 0.06);
    page.lineTo(right, 0.28);
    page.lineTo(right, 0.94);
    page.lineTo(left, 0.94);
    page.closeSubpath();
    return page;
}

// The text lines start at 0.48, well below the fold that doc ends at 0.28, and the last one is
// shorter, like the end of a paragraph.
void docText(QPainter& p, const QColor& tint) {
    doc(p, tint);
    QPainterPath lines(QPointF(0.32, 0.48));
    lines.lineTo(0.68, 0.48);
    lines.moveTo(0.32, 0.62);
    lines.lineTo(0.68, 0.62);
    lines.moveTo(0.32, 0.76);
    lines.lineTo(0.56, 0.76);
    stroke(p, tint, 0.06, lines);
}

void docTextFill(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.04));
    p.setBrush(tint);
    p.drawPath(pagePath(0.2, 0.8));
    QPainterPath lines(QPointF(0.32, 0.48));
    lines.lineTo(0.68, 0.48);
    lines.moveTo(0.32, 0.62);
    lines.lineTo(0.68, 0.62);
    lines.moveTo(0.32, 0.76);
    lines.lineTo(0.56, 0.76);
    stroke(p, Qt::white, 0.06, lines);
}

/// A page with a zipper of short teeth down its middle: an archive.
void docZipper(QPainter& p, const QColor& tint) {
    doc(p, tint);
    QPainterPath teeth;
    for (int i = 0; i < 5; ++i) {
        const double y = 0.16 + 0.1 * i;
        // Even teeth span 0.44 to 0.50 and odd ones 0.50 to 0.56, so they meet on the page's
        // middle line. The five rows run from 0.16 to 0.56 and leave room for the pull that starts
        // at 0.66.
        const double x = i % 2 == 0 ? 0.44 : 0.5;
        teeth.moveTo(x, y);
        teeth.lineTo(x + 0.06, y);
    }
    stroke(p, tint, 0.06, teeth);
    p.setPen(strokePen(tint, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.41, 0.66, 0.18, 0.16), 0.04, 0.04);
}

void externalDrive(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.075));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.08, 0.3, 0.84, 0.42), 0.1, 0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.74, 0.51), 0.05, 0.05);
}

void eye(QPainter& p, const QColor& tint) {
    QPainterPath outline(QPointF(0.06, 0.5));
    // The control point is not on the curve: a quadratic with ends at 0.5 and its control at 0.06
    // peaks halfway, at 0.28. The eye is therefore 0.44 high, and the pupil of radius 0.14 fits
    // with room around it.
    outline.quadTo(0.5, 0.06, 0.94, 0.5);
    outline.quadTo(0.5, 0.94, 0.06, 0.5);
    stroke(p, tint, 0.075, outline);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
}

void eyeSlash(QPainter& p, const QColor& tint) {
    eye(p, tint);
    QPainterPath slash(QPointF(0.14, 0.12));
    slash.lineTo(0.86, 0.88);
    stroke(p, tint, 0.075, slash);
}

/// A rounded square open at its top right, where an arrow leaves it.
void arrowUpForwardSquare(QPainter& p, const QColor& tint) {
    QPainterPath box(QPointF(0.46, 0.14));
    box.lineTo(0.24, 0.14);
    box.quadTo(0.12, 0.14, 0.12, 0.26);
    box.lineTo(0.12, 0.76);
    box.quadTo(0.12, 0.88, 0.24, 0.88);
    box.lineTo(0.74, 0.88);
    box.quadTo(0.86, 0.88, 0.86, 0.76);
    box.lineTo(0.86, 0.54);
    box.moveTo(0.42, 0.58);
    box.lineTo(0.88, 0.12);
    box.moveTo(0.6, 0.12);
    box.lineTo(0.88, 0.12);
    box.lineTo(0.88, 0.4);
    stroke(p, tint, 0.075, box);
}

void folderFill(QPainter& p, const QColor& tint) {
    QPainterPath path(QPointF(0.06, 0.22));
    path.lineTo(0.38, 0.22);
    path.lineTo(0.46, 0.32);
    path.lineTo(0.94, 0.32);
    path.lineTo(0.94, 0.84);
    path.lineTo(0.06, 0.84);
    path.closeSubpath();
    // The outline uses the same pen width as folder, so the filled and the open folder have the
    // same silhouette.
    p.setPen(strokePen(tint, 0.075));
    p.setBrush(tint);
    p.drawPath(path);
}

/// A hammer leaning to the right: a handle and a head with a claw.
void hammerFill(QPainter& p, const QColor& tint) {
    p.save();
    p.translate(0.5, 0.5);
    // With y pointing down a positive angle turns clockwise, which leans the head to the right.
    // The handle and head are given upright, relative to the centre, and turned together.
    p.rotate(40);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(-0.065, -0.18, 0.13, 0.64), 0.05, 0.05);
    QPainterPath head(QPointF(-0.32, -0.42));
    head.lineTo(0.16, -0.42);
    head.quadTo(0.32, -0.42, 0.36, -0.3);
    head.lineTo(0.16, -0.22);
    head.lineTo(-0.32, -0.22);
    head.closeSubpath();
    p.drawPath(head);
    p.restore();
}

void hourglass(QPainter& p, const QColor& tint) {
    QPainterPath glass(QPointF(0.24, 0.1));
    glass.lineTo(0.76, 0.1);
    // The outline passes through the centre twice, which makes two triangles that meet at the neck
    // from a single path.
    glass.lineTo(0.5, 0.5);
    glass.lineTo(0.76, 0.9);
    glass.lineTo(0.24, 0.9);
    glass.lineTo(0.5, 0.5);
    glass.closeSubpath();
    stroke(p, tint, 0.08, glass);
    QPainterPath sand(QPointF(0.36, 0.86));
    sand.lineTo(0.5, 0.66);
    sand.lineTo(0.64, 0.86);
    sand.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(sand);
}

void keyFill(QPainter& p, const QColor& tint) {
    QPainterPath shape;
    shape.addEllipse(QPointF(0.3, 0.5), 0.24, 0.24);
    shape.addRect(QRectF(0.48, 0.44, 0.46, 0.12));
    shape.addRect(QRectF(0.74, 0.5, 0.1, 0.2));
    shape.addRect(QRectF(0.6, 0.5, 0.08, 0.15));
    // The bow, shaft and teeth overlap, for example between x 0.48 and 0.54. The winding rule
    // keeps these overlaps solid; odd-even would punch holes in them.
    shape.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(QPointF(0.24, 0.5), 0.07, 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // The parts are merged into one outline before the hole is taken out, so the opening is a real
    // gap that shows what lies below, not a painted mark.
    p.drawPath(shape.simplified().subtracted(hole));
}

/// A laptop: its screen and the wider base under it.
void laptop(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.17, 0.2, 0.66, 0.46), 0.05, 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0.03, 0.72, 0.94, 0.09), 0.04, 0.04);
}

/// A flowing hand-written stroke over a line.
void signature(QPainter& p, const QColor& tint) {
    QPainterPath script(QPointF(0.08, 0.62));
    script.cubicTo(0.2, 0.2, 0.36, 0.2, 0.3, 0.6);
    script.cubicTo(0.26, 0.8, 0.46, 0.36, 0.56, 0.5);
    script.cubicTo(0.62, 0.6, 0.7, 0.4, 0.92, 0.44);
    stroke(p, tint, 0.075, script);
    QPainterPath line(QPointF(0.08, 0.82));
    line.lineTo(0.92, 0.82);
    stroke(p, tint, 0.06, line);
}

void squareAndArrowDown(QPainter& p, const QColor& tint) {
    QPainterPath box(QPointF(0.32, 0.4));
    box.lineTo(0.18, 0.4);
    box.lineTo(0.18, 0.92);
    box.lineTo(0.82, 0.92);
    box.lineTo(0.82, 0.4);
    box.lineTo(0.68, 0.4);
    box.moveTo(0.5, 0.06);
    box.lineTo(0.5, 0.66);
    box.moveTo(0.32, 0.48);
    box.lineTo(0.5, 0.66);
    box.lineTo(0.68, 0.48);
    stroke(p, tint, 0.075, box);
}

/// A page with a small filled disc holding a plus at its lower corner: a file that will be made.
void docBadgePlus(QPainter& p, const QColor& tint) {
    doc(p, tint);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // The disc is painted after the page and covers the lines of its lower right corner.
    p.drawEllipse(QPointF(0.74, 0.76), 0.22, 0.22);
    QPainterPath cross(QPointF(0.74, 0.64));
    cross.lineTo(0.74, 0.88);
    cross.moveTo(0.62, 0.76);
    cross.lineTo(0.86, 0.76);
    stroke(p, Qt::white, 0.07, cross);
}

/// A window whose top band holds a short item: a menu bar.
void menubarRectangle(QPainter& p, const QColor& tint) {
    p.setPen(strokePen(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.08, 0.16, 0.84, 0.68), 0.1, 0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    QPainterPath band;
    // The band repeats the frame's left, top, width and corner radius so that its upper corners
    // fall onto the frame's; change both together.
    band.addRoundedRect(QRectF(0.08, 0.16, 0.84, 0.2), 0.1, 0.1);
    p.drawPath(band);
    QPainterPath item(QPointF(0.22, 0.5));
    item.lineTo(0.5, 0.5);
    stroke(p, tint, 0.07, item);
}

/// A slanted pencil: body, tip and the line of its ferrule.
void pencil(QPainter& p, const QColor& tint) {
    QPainterPath body(QPointF(0.7, 0.1));
    body.lineTo(0.9, 0.3);
    body.lineTo(0.34, 0.86);
    body.lineTo(0.1, 0.9);
    body.lineTo(0.14, 0.66);
    body.closeSubpath();
    body.moveTo(0.6, 0.2);
    body.lineTo(0.8, 0.4);
    stroke(p, tint, 0.07, body);
}

void circleDottedCircle(QPainter& p, const QColor& tint) {
    // A ring of dots around a small disc: the stage that runs now.
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
        const double angle = (2 * M_PI * i) / dots;
        p.drawEllipse(QPointF(0.5 + 0.42 * std::cos(angle), 0.5 + 0.42 * std::sin(angle)), 0.045, 0.045);
    }
    // The inner disc needs no setup because the dots' brush and missing pen are still in force.
    // Its radius of 0.2 leaves clear space up to the dots, whose inner edge is at 0.375.
    p.drawEllipse(QPointF(0.5, 0.5), 0.2, 0.2);
}

void arrowTriangle2Circlepath(QPainter& p, const QColor& tint) {
    // Two arcs chasing each other, each with an arrowhead: something to do again.
    const QRectF ring(0.14, 0.14, 0.72, 0.72);
    QPainterPath top;
    top.arcMoveTo(ring, 160);
    // Each arc sweeps 140 degrees clockwise, the first from 160 to 20 and the second from -20 to
    // -160, which leaves gaps of 40 degrees at both sides.
    top.arcTo(ring, 160, -140);
    QPainterPath bottom;
    bottom.arcMoveTo(ring, -20);
    bottom.arcTo(ring, -20, -140);
    stroke(p, tint, 0.08, top);
    stroke(p, tint, 0.08, bottom);
    // The first tip, (0.84, 0.4), sits by the upper arc's end at about (0.84, 0.38). The second
    // head is the first turned half a circle about the centre: each coordinate is 1 minus its
    // partner, as 0.74 becomes 0.26.
    QPainterPath heads(QPointF(0.74, 0.28));
    heads.lineTo(0.84, 0.4);
    heads.lineTo(0.94, 0.28);
    heads.moveTo(0.26, 0.72);
    heads.lineTo(0.16, 0.6);
    heads.lineTo(0.06, 0.72);
    stroke(p, tint, 0.08, heads);
}

// The size is written out and must follow the entries: one too many doesn't compile, while one too
// few leaves an empty name with a null painter at the end, which knownSymbols would list. The
// lookup is a linear search and doesn't depend on the order.
constexpr std::array<std::pair<std::string_view, SymbolPainter>, 51> painters{{
    {"arrow.clockwise", arrowClockwise},
    {"arrow.down", arrowDown},
    {"arrow.triangle.2.circlepath", arrowTriangle2Circlepath},
    {"arrow.up.circle.fill", arrowUpCircleFill},
    {"arrow.up.forward.square", arrowUpForwardSquare},
    {"arrow.uturn.backward", arrowUturnBackward},
    {"checkmark", checkmark},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"checkmark.seal.fill", checkmarkSealFill},
    {"chevron.down", chevronDown},
    {"chevron.left.forwardslash.chevron.right", chevronSlashChevron},
    {"chevron.right", chevronRight},
    {"circle", circle},
    {"circle.dotted", circleDotted},
    {"circle.dotted.circle", circleDottedCircle},
    {"circle.fill", circleFill},
    {"clock", clock},
    {"doc", doc},
    {"doc.badge.plus", docBadgePlus},
    {"doc.on.doc", docOnDoc},
    {"doc.text", docText},
    {"doc.text.fill", docTextFill},
    {"doc.zipper", docZipper},
    {"exclamationmark.circle.fill", exclamationCircleFill},
    {"exclamationmark.triangle.fill", exclamationTriangleFill},
    {"externaldrive", externalDrive},
    {"eye", eye},
    {"eye.slash", eyeSlash},
    {"folder", folder},
    {"folder.fill", folderFill},
    {"gearshape", gearshape},
    {"globe", globe},
    {"hammer.fill", hammerFill},
    {"hourglass", hourglass},
    {"info.circle", infoCircle},
    {"info.circle.fill", infoCircleFill},
    {"key", key},
    {"key.fill", keyFill},
    {"laptopcomputer", laptop},
    {"link", link},
    {"lock.fill", lock},
    {"menubar.rectangle", menubarRectangle},
    {"pencil", pencil},
    {"plus", plus},
    {"sidebar.left", sidebarLeft},
    {"signature", signature},
    {"square.and.arrow.down", squareAndArrowDown},
    {"square.and.arrow.up", squareAndArrowUp},
    {"trash", trash},
    {"xmark", xmark},
    {"xmark.circle.fill", xmarkCircleFill},
}};

// Names must match exactly, case included. This table is searched first, so it wins if a name is
// in both.
SymbolPainter painterFor(std::string_view name) {
    const auto it =
        std::find_if(painters.begin(), painters.end(), [name](const auto& entry) { return entry.first == name; });
    if (it != painters.end())
        return it->second;
    const auto& more = symbols::settingsPainters();
    const auto found =
        std::find_if(more.begin(), more.end(), [name](const auto& entry) { return entry.first == name; });
    return found == more.end() ? nullptr : found->second;
}

// Maps the unit square onto the rectangle: with a 24 by 24 rectangle at (16, 8), the centre (0.5,
// 0.5) lands on (28, 20) and a pen of 0.1 becomes 2.4 wide. The move must precede the scaling, or
// the offset would be scaled too. A rectangle that isn't square stretches the symbol.
void paintSymbol(QPainter& painter, SymbolPainter paint, const QRectF& rect, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width(), rect.height());
    paint(painter, tint);
    painter.restore();
}

/// Paints its symbol in a fixed tint, or in a tone worked out from the application's palette of the moment.
class SymbolEngine final : public QIconEngine {
public:
    // Leaves tone_ empty, which is how currentTint knows that the colour is fixed.
    SymbolEngine(SymbolPainter paint, QColor tint) : paint_(paint), tint_(std::move(tint)) {}
    SymbolEngine(SymbolPainter paint, Tone tone) : paint_(paint), tone_(tone) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // A copy, so that dimming it for a disabled icon doesn't touch the stored tint. The
        // opacity is multiplied, so a tint that is already half transparent goes from 0.5 to
        // 0.175.
        QColor tint = currentTint();
        if (mode == QIcon::Disabled)
            tint.setAlphaF(tint.alphaF() * 0.35f);
        // Icons may be asked for in any shape, so the symbol takes the largest centred square: in
        // 40 by 24 the side is 24 and the left offset 8. The side is a double so that an odd
        // remainder gives half a pixel instead of being cut off.
        const double side = std::min(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        paintSymbol(*painter, paint_, square, tint);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it has to be cleared before the symbol is
        // painted on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy takes the stored tint and palette key along, and whoever asked for it owns it.
    QIconEngine* clone() const override { return new SymbolEngine(*this); }

private:
    QColor currentTint() {
        if (!tone_)
            return tint_;
        const QPalette palette = QApplication::palette();
        // The tone's colour is worked out again only when the palette's key has changed, since
        // icons can be painted often. The key starts out empty, which differs from any value, so
        // the first paint always computes the colour.
        if (palette.cacheKey() != paletteKey_) {
            paletteKey_ = palette.cacheKey();
            tint_ = textColor(*tone_, palette, pictureContrast);
        }
        return tint_;
    }

    SymbolPainter paint_;
    QColor tint_;
    std::optional<Tone> tone_;
    std::optional<qint64> paletteKey_; ///< the palette `tint_` was worked out for, with a tone
};

} // namespace

QIcon symbolIcon(std::string_view name, const QColor& tint) {
    const auto paint = painterFor(name);
    // The icon takes ownership of the engine.
    return paint == nullptr ? QIcon() : QIcon(new SymbolEngine(paint, tint));
}

QIcon symbolIcon(std::string_view name, Tone tone) {
    const auto paint = painterFor(name);
    return paint == nullptr ? QIcon() : QIcon(new SymbolEngine(paint, tone));
}

QPixmap symbolPixmap(std::string_view name, const QColor& tint, double points, double devicePixelRatio) {
    const auto paint = painterFor(name);
    if (paint == nullptr || points <= 0)
        return {};
    // Rounds to whole device pixels and keeps at least one, so a tiny size still gives a usable
    // pixmap: 12.5 points at a ratio of 1.5 are 18.75, so 19 pixels.
    const int pixels = std::max(1, static_cast<int>(std::lround(points * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and handed out.
        QPainter painter(&pixmap);
        paintSymbol(painter, paint, QRectF(0, 0, pixels, pixels), tint);
    }
    // Set only after painting: with the ratio already at 2, the painter would count in points and
    // a rectangle of 32 would cover 64 pixels, so most of the symbol would be lost. Afterwards a
    // 32 pixel pixmap lays out as 16 points.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

bool paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& tint) {
    const auto paint = painterFor(name);
    // An empty rectangle also gives false, so false alone doesn't prove that the name is unknown.
    if (paint == nullptr || rect.isEmpty())
        return false;
    paintSymbol(painter, paint, rect, tint);
    return true;
}

bool isKnownSymbol(std::string_view name) {
    return painterFor(name) != nullptr;
}

std::vector<std::string_view> knownSymbols() {
    std::vector<std::string_view> names;
    // A name present in both tables would appear twice here, although painterFor would only ever
    // use the first.
    for (const auto& [name, paint] : painters)
        names.push_back(name);
    for (const auto& [name, paint] : symbols::settingsPainters())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

QPixmap knockoutSymbolPixmap(std::string_view name, const QColor& tint, double points, double devicePixelRatio) {
    const auto paint = painterFor(name);
    if (paint == nullptr || points <= 0)
        return {};
    const int pixels = std::max(1, static_cast<int>(std::lround(points * devicePixelRatio)));
    // Painted in black, the inner marks come out white: how much black a pixel holds is how much of the tint it
    // keeps, so white marks become holes and their antialiased edges blend into them.
    QImage ink(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        // Black is used instead of the tint so that the marks can be told from the body whatever
        // the tint is; a white tint would hide them.
        paintSymbol(painter, paint, QRectF(0, 0, pixels, pixels), Qt::black);
    }
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = tint.rgba();
    for (int y = 0; y < pixels; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            // Full black gives 255 - 0 = 255, white gives 255 - 255 = 0, and an outer edge at half
            // coverage gives 128 - 0 = 128. The result can't be negative because premultiplied
            // channels never exceed alpha. Green stands for all three channels, as the ink is only
            // black, white or grey.
            const int kept = qAlpha(from[x]) - qGreen(from[x]);
            // The tint's own opacity counts too: a fully kept pixel with a tint alpha of 128 gets
            // 255 * 128 / 255 = 128.
            const int alpha = kept * qAlpha(colour) / 255;
            // The tint is held unmultiplied while the image's format expects premultiplied pixels,
            // hence the conversion. Every pixel is written, so this image needs no clearing
            // beforehand.
            to[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(out);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace qm::kit
