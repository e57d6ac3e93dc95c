#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace qm {

/// Smoothstep of x clamped to [0, 1]: the easing of every phase of the tour's scenes.
double smoothstep(double x);
/// A phase that starts at `start` and lasts `duration`: 0 before it, rising smoothly to 1 at its end.
double ease(double t, double start, double duration);

/// The point at t on the quadratic curve from points[0] through the control point points[1] to points[2]; the same
/// curve drawDashedRoute strokes, so a moving element follows the dashes.
QPointF quadraticPoint(const std::array<QPointF, 3>& points, double t);

/// A closed superellipse inscribed in the rect: the rounded-square outline of an app icon.
QPainterPath squirclePath(const QRectF& rect);

/// Where a symbol's visible pixels are, as fractions of its image (x and width of its width, y and height of its
/// height, y from the top). `center` is the optical centre: x the middle of the box, y halfway between the box's
/// middle and the alpha-weighted centre of mass, so a glyph whose mass sits low is lifted a little.
struct Ink {
    QRectF bounds{0, 0, 1, 1};
    QPointF center{0.5, 0.5};
};

/// Measures an image's ink from its own pixels: a pixel counts when its alpha is above 0.1. An empty image, or one
/// with no pixel that counts, gives the unit box and the centre (0.5, 0.5).
Ink measureInk(const QImage& image);

/// Measured ink by symbol name. The tour keeps one for the whole run (measuring renders the symbol and visits every
/// pixel); keyed by the name alone because the one routine that fills it always configures symbols the same way.
class InkCache final {
public:
    InkCache() = default;
    InkCache(const InkCache&) = delete;
    InkCache& operator=(const InkCache&) = delete;

    /// The program's cache; main thread only.
    static InkCache& shared();

    /// The ink stored under the name, measured with `measure` the first time.
    Ink ink(const std::string& name, const std::function<Ink()>& measure);
    /// How many times a symbol was measured.
    std::size_t measurements() const { return measurements_; }

private:
    std::map<std::string, Ink, std::less<>> entries_;
    std::size_t measurements_ = 0;
};

/// How a symbol is configured: its point size and weight, and its palette (one colour, or a second one for the
/// symbol's secondary layer, such as the disc behind a check).
struct SymbolLook {
    double pointSize = 13;
    QFont::Weight weight = QFont::Normal;
    QColor primary = Qt::black;
    QColor secondary; ///< invalid: every layer in `primary`
};

/// The symbol images the scenes draw. A name the source doesn't know has no size and draws nothing.
class TourSymbols {
public:
    virtual ~TourSymbols() = default;
    /// The symbol's image size, in points, at the look's point size; none for an unknown name.
    virtual std::optional<QSizeF> imageSize(std::string_view name, const SymbolLook& look) const = 0;
    /// Paints the symbol so that its image box fills `box`.
    virtual void paint(QPainter& painter, std::string_view name, const QRectF& box, const SymbolLook& look) const = 0;
};

/// The desktop's colours a scene draws with, so the scenes follow light and dark appearance and the accent colour.
/// Only the app-icon tile uses fixed colours.
struct TourColors {
    QColor label;
    QColor secondaryLabel;
    QColor tertiaryLabel;
    QColor quaternaryLabel;
    QColor separator;
    QColor quaternaryFill;
    QColor controlBackground;
    QColor accent;
    QColor green;
    QColor orange;
};

/// Everything a scene draws with besides the painter.
struct TourStyle {
    TourColors colors;
    const TourSymbols* symbols = nullptr; ///< none: no symbol is drawn
    /// The system font at a point size and weight (monospaced when asked); one point is one device-independent pixel.
    std::function<QFont(double size, QFont::Weight weight, bool monospaced)> font;
    QImage appIcon; ///< the program's own icon; null when it has none
};

/// The drawing routines the scenes share, over one painter in design units (origin at the top left, y down).
/// Opacity follows one rule: an element at opacity 0 or less is skipped; below 1 it is drawn into a layer that is
/// then composited at that opacity, so its overlapping parts fade as one.
class TourCanvas final {
public:
    TourCanvas(QPainter& painter, const TourStyle& style, QSizeF design, InkCache& inks = InkCache::shared());
    TourCanvas(const TourCanvas&) = delete;
    TourCanvas& operator=(const TourCanvas&) = delete;

    QPainter& painter() { return *painter_; }
    const TourColors& colors() const { return style_->colors; }
    const TourStyle& style() const { return *style_; }
    QSizeF design() const { return design_; }

    /// Runs `draw` at opacity `a` by the rule above. `bounds` (design units) must hold everything drawn, shadows
    /// included: the layer covers only that.
    void withOpacity(double a, const QRectF& bounds, const std::function<void(TourCanvas&)>& draw);
    /// Runs `draw` into a layer over `bounds` that is then composited at opacity `a` (the wave band uses one at
    /// full opacity, so that erasing its edges erases only the waves).
    void inLayer(double a, const QRectF& bounds, const std::function<void(TourCanvas&)>& draw);

    /// The rounded panel behind the release and upload scenes.
    void drawBackground();
    /// A dashed quadratic curve, 1.5 wide with round caps, dashes 2 on and 5 off from `phase`.
    void drawDashedRoute(const std::array<QPointF, 3>& points, const QColor& colour, double phase);
    /// A generic app icon: a white superellipse with an orange-to-red face and a white glyph, casting a shadow.
    void drawAppIconTile(const QRectF& rect, double opacity);
    /// A white symbol whose visible ink spans `size` along its longer side, its optical centre on the rect's centre.
    void drawInkCenteredSymbol(std::string_view name, const QRectF& rect, double size, double opacity);
    /// A 26 × 18 capsule in `colour` centred on `centre`, with a white symbol in it.
    void drawSymbolPill(std::string_view name, const QColor& colour, QPointF centre, double opacity);
    /// A white check on a green disc, with a rim that separates it from what lies under it.
    void drawDoneBadge(const QRectF& rect);
    /// A card: control background with a soft shadow and a separator border.
    void drawCard(const QRectF& rect, double radius);
    void drawFadedCard(const QRectF& rect, double radius, double opacity);
    /// The width of the text in the system font, rounded up to the next whole point.
    double textWidth(const QString& text, double size, QFont::Weight weight) const;

    /// The named symbol scaled to fit `rect` (keeping its aspect) and centred in it, at the fraction. The point
    /// size is the look's. Unknown names draw nothing.
    void fitSymbol(std::string_view name, const QRectF& rect, const SymbolLook& look, double fraction = 1);

    enum class TextAnchor { leading, centre };
    struct TextLook {
        double size = 11;
        QFont::Weight weight = QFont::Normal;
        QColor colour;
        bool monospaced = false;
    };
    /// Draws a line of text centred on y, starting at x (leading) or centred on x; at an opacity (0 skips it).
    void drawText(const QString& text, QPointF at, const TextLook& look, TextAnchor anchor = TextAnchor::leading,
                  double opacity = 1);

    QFont font(double size, QFont::Weight weight, bool monospaced = false) const;

private:
    /// The soft shadow a rounded rect casts, `offset` away, blurred over `blur`.
    void drawShadow(const QRectF& rect, double radius, double blur, QPointF offset, const QColor& colour);

    QPainter* painter_;
    const TourStyle* style_;
    QSizeF design_;
    InkCache* inks_;
};

} // namespace qm
