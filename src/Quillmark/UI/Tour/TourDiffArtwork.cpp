/*
 * Draws one frame of a looping diff animation as a function of the time t alone, so frames can be
 * drawn in any order. Added lines come in one by one, the bar follows, and a shared fade takes
 * both out before the 6.5 second loop restarts; the card and its grey lines stay. At the settle
 * time of 5.4 everything is in and nothing has begun to fade.
 */
#include "Quillmark/UI/Tour/TourDiffArtwork.hpp"

#include <QPainter>
#include <QPen>

#include <array>

namespace qm {

namespace {

struct DiffLine {
    const char* text;
    bool added;
};

// The "+4" in the card's header is fixed text, so it must be changed along with the number of
// added lines here.
constexpr std::array<DiffLine, 7> diffLines{{
    {"<key>CFBundleName</key>", false},
    {"<string>Fennel</string>", false},
    {"<key>SUFeedURL</key>", true},
    {"<string>$(SPARKLE_FEED_URL)</string>", true},
    {"<key>SUPublicEDKey</key>", true},
    {"<string>$(SPARKLE_PUBLIC_ED_KEY)</string>", true},
    {"</dict>", false},
}};

constexpr QRectF fileCard(8, 8, 284, 176);
const QString backupText = QStringLiteral("Backed up \u00B7 Undo anytime");

} // namespace

// The radius of 14 makes a capsule only at the height of 28 that drawScene passes. The half-unit
// inset keeps the outline inside the rect.
void TourDiffArtwork::drawBackupBar(TourCanvas& canvas, const QRectF& rect) {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.quaternaryFill);
    painter.drawRoundedRect(rect, 14, 14);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.separator, 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.restore();
    canvas.fitSymbol("arrow.uturn.backward", QRectF(rect.left() + 12, rect.top() + 8, 12, 12),
                     SymbolLook{12, QFont::DemiBold, colors.accent, {}});
    canvas.drawText(backupText, QPointF(rect.left() + 30, rect.center().y()), {11.5, QFont::Medium, colors.label});
}

void TourDiffArtwork::drawScene(TourCanvas& canvas, double t) const {
    QPainter& painter = canvas.painter();
    const TourColors& colors = canvas.colors();
    // Stays 1 until 6.05 and reaches 0 at 6.45, just before the loop ends, so the restart shows no
    // jump.
    const double fade = 1 - ease(t, 6.05, 0.4);

    canvas.drawCard(fileCard, 12);
    painter.save();
    painter.setPen(QPen(colors.separator, 1));
    painter.drawLine(QPointF(8, 38), QPointF(292, 38));
    painter.restore();
    canvas.fitSymbol("doc.text", QRectF(20, 17, 12, 13), SymbolLook{13, QFont::Normal, colors.secondaryLabel, {}});
    canvas.drawText(QStringLiteral("Fennel-Info.plist"), QPointF(38, 23), {11, QFont::DemiBold, colors.label});
    canvas.drawText(QStringLiteral("+4"), QPointF(266, 23), {10.5, QFont::DemiBold, colors.green, true});

    int added = 0;
    for (std::size_t i = 0; i < diffLines.size(); ++i) {
        const double y = 54 + 19 * double(i);
        const QString text = QString::fromUtf8(diffLines[i].text);
        const TourCanvas::TextLook lineLook{9.5, QFont::Normal, colors.label, true};
        if (!diffLines[i].added) {
            auto grey = lineLook;
            grey.colour = colors.secondaryLabel;
            canvas.drawText(text, QPointF(30, y), grey);
            continue;
        }
        // Counts added lines only, so the grey ones cause no pause: starts are 0.4, 0.85, 1.3 and
        // 1.75, and the last line is in at 2.1.
        const double a = ease(t, 0.4 + 0.45 * added, 0.35) * fade;
        ++added;
        // The highlight grows from a quarter of the card's inner width to all of it as the line comes in.
        QColor highlight = colors.green;
        highlight.setAlphaF(float(highlight.alphaF() * 0.13 * a));
        painter.fillRect(QRectF(9, y - 9.5, (0.25 + 0.75 * a) * 282, 19), highlight);
        canvas.drawText(QStringLiteral("+"), QPointF(18, y), {10, QFont::DemiBold, colors.green, true},
                        TourCanvas::TextAnchor::leading, a);
        canvas.drawText(text, QPointF(30, y), lineLook, TourCanvas::TextAnchor::leading, a);
    }

    const double bar = ease(t, 2.6, 0.4) * fade;
    if (bar > 0) {
        // Text width plus 30 on the left for the arrow and 13 on the right. The bar is centred on
        // x 150 and rises from y 208 to 202 as it fades in.
        const double width = canvas.textWidth(backupText, 11.5, QFont::Medium) + 30 + 13;
        const QRectF rect(150 - width / 2, 202 + 6 * (1 - bar), width, 28);
        canvas.withOpacity(bar, rect.adjusted(-2, -2, 2, 2), [&](TourCanvas& layer) { drawBackupBar(layer, rect); });
    }
}

} // namespace qm
