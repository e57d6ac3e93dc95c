#include "SettingsUI/SettingsRow.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "SettingsUI/SettingsIconBadge.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

SettingsRow::SettingsRow(std::optional<std::string> symbol, std::vector<QColor> iconColors, const QString& title,
                         const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(kit::makeLabel(title, 13, kit::Weight::medium)),
      subtitle_(kit::secondaryLabel(subtitle.value_or(QString()), 11)), trailing_(trailing) {
    title_->setObjectName(QStringLiteral("settingsRowTitle"));
    subtitle_->setObjectName(QStringLiteral("settingsRowSubtitle"));
    subtitle_->setVisible(subtitle.has_value());

    auto* layout = new QHBoxLayout(this);
    // The badge widget keeps room for its shadow around the badge: the badge itself stands 14 points in and 12
    // before the title.
    const int room = symbol ? SettingsIconBadge::shadowRoom : 0;
    layout->setContentsMargins(14 - room, 11, 14, 11);
    layout->setSpacing(0);
    if (symbol) {
        badge_ = new SettingsIconBadge(*symbol, std::move(iconColors), badgeSize, badgeCorner);
        layout->addWidget(badge_, 0, Qt::AlignVCenter);
        layout->addSpacing(12 - room);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);
    if (trailing_ != nullptr) {
        layout->addSpacing(12); // the flexible space is at least this long
        trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setTitle(const QString& title) {
    title_->setText(title);
}

void SettingsRow::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
}

void SettingsRow::setIconColors(std::vector<QColor> colors) {
    if (badge_ != nullptr)
        badge_->setColors(std::move(colors));
}

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const {
    // The track and room around it for the focus ring.
    return {34 + 2 * focusRoom, 20 + 2 * focusRoom};
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled switch is paler, not faded as a whole: faded, its white knob and faint track vanish into a white
    // card. Its track keeps a visible grey (or a pale accent) and its knob an outline.
    const bool enabled = isEnabled();
    // Colours of the active group: the disabled group's text colour is itself a pale grey, which at a track's
    // opacity is gone.
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    const QRectF track = QRectF(rect()).adjusted(focusRoom + 1, focusRoom + 1, -focusRoom - 1, -focusRoom - 1);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    QColor fill = isChecked() ? kit::color(kit::Tone::accent, colours)
                              : kit::color(kit::Shade{kit::Tone::label, enabled ? 0.16 : 0.2}, colours);
    if (!enabled && isChecked())
        fill.setAlphaF(0.5);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // Around the track, never on it: an accent ring on an accent track can't be seen.
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()), radius + focusRoom, kit::color(kit::Tone::accent, palette()));
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    if (enabled) {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(knobRect.translated(0, 0.5));
    } else {
        painter.setPen(QPen(kit::color(kit::Shade{kit::Tone::label, 0.3}, colours), 1));
    }
    painter.setBrush(enabled ? QColor(Qt::white) : QColor(250, 250, 250));
    painter.drawEllipse(enabled ? knobRect : knobRect.adjusted(0.5, 0.5, -0.5, -0.5));
}

SettingsToggleRow::SettingsToggleRow(std::string symbol, std::vector<QColor> iconColors, const QString& title,
                                     const std::optional<QString>& subtitle, QWidget* parent)
    : SettingsRow(std::move(symbol), std::move(iconColors), title, subtitle, new SettingsSwitch, parent),
      switch_(static_cast<SettingsSwitch*>(trailing())) {
    switch_->setObjectName(QStringLiteral("settingsToggle"));
    switch_->setAccessibleName(title);
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (onToggle)
            onToggle(checked);
    });
}

bool SettingsToggleRow::isOn() const {
    return switch_->isChecked();
}

void SettingsToggleRow::setOn(bool on) {
    switch_->setChecked(on);
}

SettingsSubRow::SettingsSubRow(const std::optional<QString>& label, double leadingInset, QWidget* content,
                               QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(static_cast<int>(leadingInset), 9, 14, 9);
    layout->setSpacing(0);
    if (label) {
        label_ = kit::secondaryLabel(*label, 12);
        label_->setWordWrap(false);
        layout->addWidget(label_);
        layout->addSpacing(12);
    }
    layout->addStretch(1);
    layout->addSpacing(8);
    if (content_ != nullptr)
        layout->addWidget(content_, 0, Qt::AlignVCenter);
}

} // namespace qm
