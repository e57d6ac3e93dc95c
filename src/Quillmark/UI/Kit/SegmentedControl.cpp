#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include "Quillmark/UI/Kit/ChoiceGroup.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qm::kit {

namespace {

/// A segment: its title centred, on a raised rounded plate while chosen.
class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& title) {
        setText(actionTitle(title));
        setAccessibleName(title);
        setCheckable(true);
        setFont(systemFont(12.5, Weight::medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(accessibleName()) + 24, 24};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            p.setPen(QPen(color(Shade{Tone::separator, 0.8}, palette()), 0.5));
            p.setBrush(color(Tone::controlBackground, palette()));
            p.drawRoundedRect(plate, 5, 5);
        }
        QColor text = color(isChecked() ? Tone::label : Tone::secondaryLabel, palette());
        if (!isEnabled())
            text = color(Tone::tertiaryLabel, palette());
        p.setPen(text);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, accessibleName());
        if (hasFocus()) {
            p.setPen(QPen(color(Shade{Tone::accent, 0.6}, palette()), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(plate, 5, 5);
        }
    }
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i]);
        group_->addButton(segment, i);
        layout->addWidget(segment);
        segments_.push_back(segment);
    }
    // One choice out of a few: one Tab stop, the arrows choose, a radio button to assistive tools.
    keyAsOneChoice(*group_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (onChange_)
            onChange_(index);
    });
}

void SegmentedControl::presentAsTabs() {
    setAccessibleRole(*this, QAccessible::PageTabList);
    for (QAbstractButton* segment : segments_)
        setAccessibleRole(*segment, QAccessible::PageTab);
}

int SegmentedControl::selected() const {
    return group_->checkedId();
}

void SegmentedControl::setSelected(int index) {
    if (auto* button = group_->button(index); button && !button->isChecked())
        button->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return index >= 0 && index < count() ? segments_[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedControl::setTitle(int index, const QString& title) {
    auto* button = segment(index);
    if (button == nullptr || button->accessibleName() == title)
        return;
    button->setText(actionTitle(title));
    button->setAccessibleName(title);
    button->updateGeometry();
    button->update();
}

void SegmentedControl::nameSegments() {
    for (int i = 0; i < count(); ++i)
        segments_[static_cast<std::size_t>(i)]->setObjectName(objectName() + QStringLiteral("Segment%1").arg(i));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color(Shade{Tone::label, 0.07}, palette()));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
}

} // namespace qm::kit
