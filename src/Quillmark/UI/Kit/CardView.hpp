#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QMargins>
#include <QWidget>

#include <optional>

namespace qm::kit {

/// A rounded card around one content widget. Its fill and border are palette tones, read when it paints, so the
/// card follows light and dark; owners change the look after making it (a file card: control background, no
/// border, corner 12; a pill: capsule). A card round a text box (the release notes) draws the kit's focus ring while
/// the box has the keyboard: a caret alone is too thin to see where the focus is.
class CardView : public QWidget {
    Q_OBJECT

public:
    /// Takes ownership of `content` and keeps it inside the insets (top, left, bottom, right in design points).
    CardView(QWidget* content, QMargins insets, QWidget* parent = nullptr);

    Shade fill() const { return fill_; }
    void setFill(Shade fill);
    std::optional<Shade> stroke() const { return stroke_; }
    void setStroke(std::optional<Shade> stroke);
    double corner() const { return corner_; }
    void setCorner(double corner);
    bool isCapsule() const { return capsule_; }
    void setCapsule(bool capsule);

    /// The corner radius used now: half the height for a capsule, else `corner`.
    double effectiveCorner() const;
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the card shows the keyboard focus of `content`: a text box's.
    static bool ringsFocusOf(const QWidget* content);

    QWidget* content_;
    Shade fill_{Tone::quaternaryFill, 1.0};
    std::optional<Shade> stroke_ = Shade{Tone::separator, 1.0};
    double corner_ = 16;
    bool capsule_ = false;
};

} // namespace qm::kit
