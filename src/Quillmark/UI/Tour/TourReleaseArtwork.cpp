/*
 * Turns a loop time into the release picture by giving each part its own window of time and
 * painting the parts from back to front. Throughout, ease(t, start, length) serves as a ramp from
 * 0 to 1. The track hangs on progress: the coloured line is drawn up to its value, and reached
 * compares each node's place with it to get the fill that drawTimelineNode paints. The line, the
 * node fills, the result card and the file rows are also multiplied by releaseEndFade, so they are
 * dim again before the loop wraps. No state is kept between frames.
 */
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>

namespace qm {

namespace {

// The track runs from the right edge of the version card (26 + 146 = 172) to 428, just short of
// the result card at 444. The node positions in the header and the weights in progress are tuned
// to these numbers, so they have to change together.
constexpr double trackStart = 172;
constexpr double trackLength = 256;
constexpr double trackY = 104;

// Measured in drawScene and drawn in drawCheckingBubble; both must use the same size and weight
// (10.5, normal), or the bubble no longer fits its text.
const QString checkingText = QStringLiteral("Apple is checking\u2026");

struct OutputFile {
    const char* symbol;
    const char* name;
};
constexpr std::array<OutputFile, 3> outputFiles{{
    {"doc.zipper", "Fennel-1.4.zip"},
    {"doc.zipper", "Fennel-latest.zip"},
    {"doc.text", "appcast.xml"},
}};

// Falls from 1 to 0 between 7.05 and 7.45: after the settle time of 6.4, so the still picture is
// at full strength, and before the loop ends at 7.5.
double releaseEndFade(double t) {
    return 1 - ease(t, 7.05, 0.4);
}

} // namespace

double TourReleaseArtwork::progress(double t) {
    // The weights add up to 1. The head is at 0.5, Notarize, by 1.6, creeps on from 1.7 to 3.7 and
    // waits at 0.82. Sign sits at (382 - 172) / 256 = 0.8203, so it stays empty until the last
    // leg, from 3.8 to 4.4.
    return 0.5 * ease(t, 0.6, 1.0) + 0.32 * ease(t, 1.7, 2.0) + 0.18 * ease(t, 3.8, 0.6);
}

double TourReleaseArtwork::reached(double x, double t) {
    // Notarize sits at (300 - 172) / 256 = 0.5: with the head at 0.55 it is 0.05 * 12 = 0.6 full.
    // The clamp holds nodes ahead of the head at 0 and passed ones at 1. A node placed beyond
    // 11/12 of the track would never fill completely.
    return std::clamp((progress(t) - (x - trackStart) / trackLength) * 12, 0.0, 1.0) * releaseEndFade(t);
}

void TourReleaseArtwork::drawTimelineNode(TourCanvas& canvas, const std::string& symbol, const QColor& tint,
                                          QPointF centre, double radius, double a) {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.controlBackground);
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.separator, 1));
    // Moved in by half the pen width, so the one-unit ring stays inside the disc.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    if (a > 0) {
        // The fill grows from half the diameter to the whole disc, covering the ring.
        const double inset = radius * (1 - a) / 2;
        QColor fill = tint;
        // Scales the tint's own alpha instead of replacing it, so a translucent tint stays
        // translucent when full.
        fill.setAlphaF(float(fill.alphaF() * a));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    }
    painter.restore();
    const double iconInset = 0.52 * radius;
    const QRectF icon = disc.adjusted(iconInset, iconInset, -iconInset, -iconInset);
    // The grey and the white symbol share one box and their opacities add up to 1, which makes the
    // change a cross-fade. At either end only one of them is drawn.
    if (a < 1)
        canvas.fitSymbol(symbol, icon, SymbolLook{icon.height(), QFont::DemiBold, colors.tertiaryLabel, {}}, 1 - a);
    if (a > 0)
        canvas.fitSymbol(symbol, icon, SymbolLook{icon.height(), QFont::DemiBold, Qt::white, {}}, a);
}

void TourReleaseArtwork::drawCheckingBubble(TourCanvas& canvas, const QRectF& rect) {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.controlBackground);
    // The radius is half the 22-unit height that drawScene passes, which gives round ends; another
    // height needs another radius.
    painter.drawRoundedRect(rect, 11, 11);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.separator, 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    painter.restore();
    // A neutral hourglass of our own stands for Apple's check.
    canvas.fitSymbol("hourglass", QRectF(rect.left() + 9, rect.top() + 5, 11, 12),
                     SymbolLook{12, QFont::DemiBold, colors.label, {}});
    canvas.drawText(checkingText, QPointF(rect.left() + 24, rect.center().y()),
                    {10.5, QFont::Normal, colors.secondaryLabel});
}

void TourReleaseArtwork::drawScene(TourCanvas& canvas, double t) const {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    const double bump = ease(t, 0.2, 0.4);
    // Goes down from 0.15 to 0.27, holds, and comes up again from 0.35 to 0.55. The version starts
    // to change at 0.2, while the button is going down.
    const double press = ease(t, 0.15, 0.12) * (1 - ease(t, 0.35, 0.2));
    const double head = progress(t);
    // Visible from 1.6 to 3.9, spanning the slow second leg of progress, and gone by the time the
    // head approaches Sign's full fill.
    const double checking = ease(t, 1.6, 0.3) * (1 - ease(t, 3.6, 0.3));
    const double fade = releaseEndFade(t);
    // The card never drops below 0.35, so its place stays visible before the release is done and
    // after the end fade.
    const double result = 0.35 + 0.65 * ease(t, 4.5, 0.35) * fade;

    canvas.drawBackground();
    canvas.drawCard(QRectF(26, 62, 146, 84), 12);
    canvas.drawAppIconTile(QRectF(40, 76, 32, 32), 1);
    canvas.drawText(QStringLiteral("Fennel"), QPointF(82, 85), {13, QFont::DemiBold, colors.label});
    const TourCanvas::TextLook versionLook{11, QFont::Normal, colors.secondaryLabel};
    // Both versions move up 6 units as they cross-fade: the old one leaves from 101 to 95, while
    // the new one comes from 107 to 101, the old one's resting place.
    canvas.drawText(QStringLiteral("1.3 (26)"), QPointF(82, 101 - 6 * bump), versionLook,
                    TourCanvas::TextAnchor::leading, 1 - bump);
    canvas.drawText(QStringLiteral("1.4 (27)"), QPointF(82, 107 - 6 * bump), versionLook,
                    TourCanvas::TextAnchor::leading, bump);

    // The button darkens towards a quarter black while pressed.
    const QRectF button(40, 116, 118, 20);
    const QColor accent = colors.accent.toRgb();
    const double darken = 0.25 * press;
    const QColor pressed = QColor::fromRgbF(float(accent.redF() * (1 - darken)), float(accent.greenF() * (1 - darken)),
                                            float(accent.blueF() * (1 - darken)), accent.alphaF());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed);
    painter.drawRoundedRect(button, 10, 10);
    painter.restore();
    canvas.drawText(QStringLiteral("Release 1.4"), button.center(), {11, QFont::DemiBold, Qt::white},
                    TourCanvas::TextAnchor::centre);

    painter.save();
    painter.setPen(QPen(colors.separator, 2));
    painter.drawLine(QPointF(trackStart, trackY), QPointF(trackStart + trackLength, trackY));
    QColor line = colors.accent;
    line.setAlphaF(float(fade));
    painter.setPen(QPen(line, 2));
    // At 0 the line would have no length, yet the pen's square cap could still leave a mark at the
    // start of the track.
    if (head > 0)
        painter.drawLine(QPointF(trackStart, trackY), QPointF(trackStart + trackLength * head, trackY));
    painter.restore();

    for (const Node& node : nodes) {
        const double filled = reached(node.x, t);
        drawTimelineNode(canvas, node.symbol, colors.accent, QPointF(node.x, trackY), 17, filled);
        for (std::size_t k = 0; k < node.label.size(); ++k)
            canvas.drawText(
                QString::fromStdString(node.label[k]), QPointF(node.x, 136 + 14 * double(k)),
                {11, k == 0 ? QFont::Medium : QFont::Normal, filled > 0.5 ? colors.label : colors.secondaryLabel},
                TourCanvas::TextAnchor::centre);
    }

    if (checking > 0) {
        // The 34 units are the 24 before the text, where the hourglass sits, and 10 after it. The
        // bubble is centred on 300, the x of the Notarize node.
        const double width = canvas.textWidth(checkingText, 10.5, QFont::Normal) + 34;
        const QRectF bubble(300 - width / 2, 52, width, 22);
        canvas.withOpacity(checking, bubble.adjusted(-2, -2, 2, 2),
                           [&](TourCanvas& layer) { drawCheckingBubble(layer, bubble); });
    }

    canvas.drawFadedCard(QRectF(444, 40, 132, 128), 12, result);
    if (result > 0) {
        canvas.fitSymbol("folder.fill", QRectF(456, 52, 16, 14), SymbolLook{14, QFont::DemiBold, colors.accent, {}},
                         result);
        canvas.drawText(QStringLiteral("Fennel 1.4 (27)"), QPointF(478, 59), {11, QFont::DemiBold, colors.label},
                        TourCanvas::TextAnchor::leading, result);
    }
    for (std::size_t i = 0; i < outputFiles.size(); ++i) {
        // The rows start at 4.75, 5.0 and 5.25, after the card has begun to light up at 4.5; the
        // last is complete at 5.55, well before the settle time.
        const double row = ease(t, 4.75 + 0.25 * double(i), 0.3) * fade;
        if (row <= 0)
            continue;
        const double y = 88 + 24 * double(i);
        canvas.fitSymbol(outputFiles[i].symbol, QRectF(457, y - 7, 14, 14),
                         SymbolLook{14, QFont::Normal, colors.secondaryLabel, {}}, row);
        canvas.drawText(QString::fromUtf8(outputFiles[i].name), QPointF(478, y), {10.5, QFont::Normal, colors.label},
                        TourCanvas::TextAnchor::leading, row);
    }
}

} // namespace qm
