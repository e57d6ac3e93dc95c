/*
 * Lays out a row of checkable buttons over a painted track and reports the index chosen. The
 * control paints just the track; each segment paints its own fill, title and focus ring. A segment
 * keeps both the title it was given and the text it has room for, and a change of title, limit or
 * width goes through fit(), which works out that text again. The button group holds the selection,
 * and its ids serve as indices into segments_.
 */
#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/ChoiceGroup.hpp"
#include "Quillmark/UI/Kit/ChoiceLook.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

/// Room a segment leaves on each side of its title.
constexpr int segmentPadding = 12;
constexpr int segmentHeight = 24;

/// A segment: its title centred, on the chosen fill while chosen, with the focus ring round that fill.
class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& title) {
        setCheckable(true);
        setFont(systemFont(12.5, Weight::medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setTitle(title);
    }

    // The accessible name stays the whole title even while a shorter text is shown.
    void setTitle(const QString& title) {
        title_ = oneLine(title);
        setAccessibleName(title_);
        fit();
        updateGeometry();
        update();
    }
    QString title() const { return title_; }

    // A limit above 0 is what switches shortening on in the other methods. The layout may then
    // make the segment narrower than its hint, down to minimumSizeHint().
    void shortenTo(int widest) {
        widest_ = widest;
        setProperty(elidesProperty, true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        fit();
        updateGeometry();
    }

    QSize sizeHint() const override {
        // A title 60 pixels wide asks for 60 + 24 = 84. One of 130 would ask for 154, but gets 140
        // under a limit of 140.
        const int wide = advance(whole()) + 2 * segmentPadding;
        return {widest_ > 0 ? std::min(widest_, wide) : wide, segmentHeight};
    }
    QSize minimumSizeHint() const override {
        // Without a limit the minimum equals the hint, so a layout that respects it never cuts the
        // title.
        return widest_ > 0 ? QSize(advance(QStringLiteral("…")) + 2 * segmentPadding, segmentHeight) : sizeHint();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        fit();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ChoiceLook look = choiceLook(palette(), segmentTrack(palette()));
        // The ring goes round the fill with a hair of track between them, both inside the segment.
        const QRectF plate = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isEnabled() ? look.chosenFill : look.disabledChosenFill);
            p.drawRoundedRect(plate, 5, 5);
        }
        // A disabled segment has the same text colour whether chosen or not; the fill alone tells
        // them apart.
        QColor text = isChecked() ? look.chosenText : look.text;
        if (!isEnabled())
            text = color(Tone::tertiaryLabel, palette());
        p.setPen(text);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown_);
        if (hasFocus())
            paintFocusRing(p, QRectF(rect()), 7, isChecked() ? look.chosenFill : color(Tone::accent, palette()));
    }

private:
    /// Rounded up, as shortening compares exact widths.
    int advance(const QString& text) const {
        return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    }

    /// The title as it reads whole: a name set apart, as every title that names something sets it.
    QString whole() const { return widest_ > 0 ? isolatedName(title_) : title_; }

    // Chooses the text for the present width: the whole title without a limit, otherwise what
    // fittedTitle() makes of the room between the paddings, such as 116 pixels of a 140-pixel
    // segment. The tool tip is cleared again once the whole title fits. paintEvent() draws shown_,
    // while text() carries actionTitle()'s form of the same string, so the two must change
    // together.
    void fit() {
        const bool shortens = widest_ > 0 && width() > 0;
        const QString shown = shortens ? fittedTitle(font(), width() - 2 * segmentPadding, {}, title_, {}) : whole();
        if (widest_ > 0)
            setToolTip(shown != whole() ? plainToolTip(whole()) : QString());
        shown_ = shown;
        const QString asText = actionTitle(shown);
        if (asText != text())
            setText(asText);
    }

    QString title_;
    QString shown_;
    int widest_ = 0;
};

Segment* segmentOf(QAbstractButton* button) {
    // The cast is unchecked, so it holds only for buttons from segments_, which the constructor
    // fills with Segment objects.
    return static_cast<Segment*>(button);
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Leaves one pixel of track round the row; the segments themselves touch.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (const QString& title : titles) {
        auto* segment = new Segment(title);
        layout->addWidget(segment);
        segments_.push_back(segment);
    }
    // onChange_ is read when a choice is made, not here, so a callback set or replaced later is
    // the one called, and having none is allowed.
    group_ = oneChoice(*this, segments_, -1, [this](int index) {
        if (onChange_)
            onChange_(index);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::presentAsTabs() {
    setAccessibleRole(*this, QAccessible::PageTabList);
    // The segments are all created in the constructor, so one call covers the whole row.
    for (QAbstractButton* segment : segments_)
        setAccessibleRole(*segment, QAccessible::PageTab);
}

void SegmentedControl::shortenTitles(int widest) {
    for (QAbstractButton* segment : segments_)
        segmentOf(segment)->shortenTo(widest);
    // The constructor's fixed width would hold the control at its hint, and the segments would
    // never get less room. The height stays fixed.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int SegmentedControl::selected() const {
    return group_->checkedId();
}

void SegmentedControl::setSelected(int index) {
    // An index the group has no button for is ignored, and so is the segment already chosen.
    if (auto* button = group_->button(index); button && !button->isChecked())
        button->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const {
    // Gives nullptr for an index out of range, -1 included, so callers have to check the result.
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedControl::setTitle(int index, const QString& title) {
    // title() is stored in its oneLine() form, so the new title is compared in that form too; an
    // unchanged title then causes no new layout.
    if (auto* button = segment(index); button != nullptr && segmentOf(button)->title() != oneLine(title))
        segmentOf(button)->setTitle(title);
}

void SegmentedControl::nameSegments(const QString& prefix) {
    // A given prefix replaces the word "Segment" as well: a control named "mode" gives
    // "modeSegment0", while the prefix "tab" gives "tab0".
    const QString start = prefix.isEmpty() ? objectName() + QStringLiteral("Segment") : prefix;
    for (int i = 0; i < count(); ++i)
        segments_[static_cast<std::size_t>(i)]->setObjectName(start + QString::number(i));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(segmentTrack(palette()));
    // The track is painted before the child segments, so their fills land on top of it.
    p.drawRoundedRect(QRectF(rect()), 7, 7);
}

} // namespace qm::kit
