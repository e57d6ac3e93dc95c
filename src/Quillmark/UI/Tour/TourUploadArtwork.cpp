/*
 * Turns a loop time into the upload picture: three flights carry the files from their rows to the
 * host's slots, and everything else follows from their start times. flight gives the position on
 * the path, flightPoint the place on the canvas, and landed takes over when a flight ends, driving
 * both the check at the row and the brightness of the slot. The feed leaves at 2.1, after the
 * second archive has fully landed at 1.9, and the badge starts at 3.6, after the feed has landed
 * at 3.2. Changing one start time can break that order.
 */
#include "Quillmark/UI/Tour/TourUploadArtwork.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace qm {

namespace {

struct FileRow {
    const char* symbol;
    const char* name;
    double y;
};
// The row heights leave room for the step headings at 77 and 145 in drawScene, and the guide
// curves there repeat the values 100 and 168.
constexpr std::array<FileRow, 3> fileRows{{
    {"doc.zipper", "Fennel-1.4.zip", 100},
    {"doc.zipper", "Fennel-latest.zip", 122},
    {"doc.text", "appcast.xml", 168},
}};

const QString liveText = QStringLiteral("Fennel 1.4 is live");

// Falls from 1 to 0 between 6.55 and 6.95, after the settle time of 5.8 and before the loop wraps
// at 7.
double uploadEndFade(double t) {
    return 1 - ease(t, 6.55, 0.4);
}

// Multiplies the colour's own alpha: a colour at 0.5 faded by 0.16 ends at 0.08.
QColor fadedBy(QColor colour, double alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

} // namespace

double TourUploadArtwork::flight(std::size_t i, double t) const {
    return ease(t, flights[i].start, 0.9);
}

double TourUploadArtwork::landed(std::size_t i, double t) const {
    // Starts at the moment flight reaches 1, so 0.9 here must match the length used there. File 0
    // leaves at 0.5, arrives at 1.4 and has its full check at 1.6.
    return ease(t, flights[i].start + 0.9, 0.2) * uploadEndFade(t);
}

QPointF TourUploadArtwork::flightPoint(std::size_t i, double p) const {
    // flights can be changed from outside; the clamp keeps a row outside 0 to 2 from reading past
    // fileRows.
    const double rowY = fileRows[std::size_t(std::clamp(flights[i].row, 0, 2))].y;
    // The end points are the slot centres: slot 1 starts at 396 + 58 = 454 and is 50 wide, so its
    // centre is 479 = 421 + 58. The middle point drops 16 units per flight, which keeps the curves
    // apart.
    return quadraticPoint({QPointF(226, rowY), QPointF(300, 40 + 16 * double(i)), QPointF(421 + 58 * double(i), 104)},
                          p);
}

QRectF TourUploadArtwork::liveBadgeRect(double live, double textWidth) {
    // The 43 units are the 31 before the text, which hold the seal, and 12 after it. The centre,
    // 478, is that of the host card (380 + 196 / 2).
    const double width = textWidth + 43;
    return {478 - width / 2, 152 + 6 * (1 - live), width, 28};
}

void TourUploadArtwork::drawStepNumber(TourCanvas& canvas, int number, QPointF centre) {
    QPainter& painter = canvas.painter();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fadedBy(canvas.colors().accent, 0.16));
    painter.drawEllipse(centre, 8, 8);
    painter.restore();
    canvas.drawText(QString::number(number), centre, {9.5, QFont::Bold, canvas.colors().accent},
                    TourCanvas::TextAnchor::centre);
}

void TourUploadArtwork::drawLiveBadge(TourCanvas& canvas, const QRectF& rect) {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fadedBy(colors.green, 0.16));
    painter.drawRoundedRect(rect, 14, 14);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(fadedBy(colors.green, 0.35), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.restore();
    // KitTourSymbols paints in the second colour when there is one, so the seal comes out green
    // there, not white.
    canvas.fitSymbol("checkmark.seal.fill", QRectF(rect.left() + 11, rect.top() + 7, 14, 14),
                     SymbolLook{14, QFont::DemiBold, Qt::white, colors.green});
    canvas.drawText(liveText, QPointF(rect.left() + 31, rect.center().y()), {11.5, QFont::DemiBold, colors.label});
}

void TourUploadArtwork::drawScene(TourCanvas& canvas, double t) const {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();

    canvas.drawBackground();
    canvas.drawCard(QRectF(26, 30, 196, 160), 12);
    canvas.drawText(QStringLiteral("Put Fennel 1.4 on your host"), QPointF(42, 50),
                    {11, QFont::DemiBold, colors.label});
    const std::array<std::pair<QString, double>, 2> steps{
        {{QStringLiteral("Upload the app"), 77}, {QStringLiteral("Then upload the feed"), 145}}};
    for (std::size_t n = 0; n < steps.size(); ++n) {
        drawStepNumber(canvas, int(n) + 1, QPointF(50, steps[n].second));
        canvas.drawText(steps[n].first, QPointF(64, steps[n].second), {10.5, QFont::Medium, colors.secondaryLabel});
    }
    for (std::size_t i = 0; i < fileRows.size(); ++i) {
        const double y = fileRows[i].y;
        canvas.fitSymbol(fileRows[i].symbol, QRectF(64, y - 7, 14, 14),
                         SymbolLook{14, QFont::Normal, colors.secondaryLabel, {}});
        canvas.drawText(QString::fromUtf8(fileRows[i].name), QPointF(84, y), {11, QFont::Normal, colors.label});
        // The row index is used as the flight index here, while the flying pill finds its file
        // through flights[i].row. Checks and pills agree only as long as flight i carries row i.
        const double done = landed(i, t);
        if (done > 0) {
            // The check grows from 60 % to full size as it fades in.
            const double half = 6.5 * (0.6 + 0.4 * done);
            const QRectF badge(202 - half, y - half, 2 * half, 2 * half);
            canvas.withOpacity(done, badge.adjusted(-3, -3, 3, 3),
                               [&](TourCanvas& layer) { layer.drawDoneBadge(badge); });
        }
    }

    // The guides of the versioned archive and of the feed; the "latest" copy's path has none.
    canvas.drawDashedRoute({QPointF(226, 100), QPointF(300, 40), QPointF(421, 104)}, colors.quaternaryLabel, 0);
    // Both guides repeat the points flightPoint computes for flights 0 and 2 and have to be
    // changed along with it.
    canvas.drawDashedRoute({QPointF(226, 168), QPointF(300, 72), QPointF(537, 104)}, colors.quaternaryLabel, 0);

    canvas.drawCard(QRectF(380, 30, 196, 104), 12);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fadedBy(colors.accent, 0.16));
    painter.drawRoundedRect(QRectF(394, 44, 28, 28), 7.5, 7.5);
    painter.restore();
    canvas.fitSymbol("globe", QRectF(400, 50, 16, 16), SymbolLook{16, QFont::Medium, colors.accent, {}});
    canvas.drawText(QStringLiteral("Your host"), QPointF(430, 52), {12, QFont::DemiBold, colors.label});
    canvas.drawText(QStringLiteral("get.example.com/fennel"), QPointF(430, 67),
                    {10, QFont::Normal, colors.secondaryLabel});
    for (std::size_t j = 0; j < fileRows.size(); ++j) {
        const double x = 396 + 58 * double(j);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.quaternaryFill);
        painter.drawRoundedRect(QRectF(x, 90, 50, 28), 6, 6);
        painter.restore();
        canvas.fitSymbol(fileRows[j].symbol, QRectF(x + 17, 96, 16, 16),
                         SymbolLook{16, QFont::Normal, colors.secondaryLabel, {}}, 0.25 + 0.75 * landed(j, t));
    }

    for (std::size_t i = 0; i < flights.size(); ++i) {
        const double p = flight(i, t);
        // Outside its flight a file has no pill; before and after, the row and the slot show its
        // state.
        if (p <= 0 || p >= 1)
            continue;
        const auto& row = fileRows[std::size_t(std::clamp(flights[i].row, 0, 2))];
        // Compared as text, since comparing the two const char pointers would compare addresses.
        const bool feed = std::string_view(row.symbol) == "doc.text";
        // The pill fades in over the first sixth of the path and out over the last fifth: at p =
        // 0.1 it has opacity 0.6, at p = 0.9 it has 0.5.
        canvas.drawSymbolPill(feed ? "doc.text.fill" : "doc.zipper", colors.accent, flightPoint(i, p),
                              std::min(1.0, 6 * p) * std::min(1.0, 5 * (1 - p)));
    }

    const double live = ease(t, 3.6, 0.4) * uploadEndFade(t);
    if (live > 0) {
        // live sets both the opacity and the height: the top edge goes from 158 to 152 as it grows
        // from 0 to 1.
        const QRectF badge = liveBadgeRect(live, canvas.textWidth(liveText, 11.5, QFont::DemiBold));
        canvas.withOpacity(live, badge.adjusted(-2, -2, 2, 2), [&](TourCanvas& layer) { drawLiveBadge(layer, badge); });
    }
}

} // namespace qm
