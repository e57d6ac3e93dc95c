/*
 * Lays out one alert from an AlertRequest and records which button was taken. alertKeys() picks
 * the Return and Escape buttons from buttons_, and its result steers the default button, the focus
 * and what closing the dialog means. Clicks and reject() meet in choose(), which stores the index
 * and ends the dialog; answer() then reads it back together with the field and the check box.
 * Button indexes follow the request's order everywhere, though the row shows them from right to
 * left.
 */
#include "Quillmark/UI/Kit/AlertDialog.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::kit {

namespace {

constexpr double symbolPoints = 44;

// A request without buttons gets a single OK, so buttons_ always has at least one entry.
std::vector<AlertButton> buttonsOf(const AlertRequest& request) {
    return request.buttons.empty() ? std::vector<AlertButton>{AlertButton{"OK"}} : request.buttons;
}

} // namespace

// The result is {Return, Escape}, as indexes into `buttons`. Save and a cancelling Cancel give {0,
// 1}; a destructive Delete and a cancelling Cancel give {1, 1}, so neither key deletes. An empty
// entry means the key chooses no button.
AlertKeys alertKeys(const std::vector<AlertButton>& buttons) {
    AlertKeys keys;
    if (buttons.empty())
        return keys;
    if (buttons.size() == 1) {
        // A lone button is the only way out, unless it destroys something: then only a click chooses it.
        if (!buttons.front().destructive)
            keys = {0, 0};
        return keys;
    }
    std::optional<std::size_t> cancelling;
    std::optional<std::size_t> firstSafe;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The first match wins: a second cancelling button is an ordinary one here.
        if (buttons[i].cancels && !cancelling)
            cancelling = i;
        if (!buttons[i].destructive && !firstSafe)
            firstSafe = i;
    }
    if (buttons.front().destructive) {
        // Without a cancelling button, the first one that isn't destructive takes both keys. If
        // there is none either, both stay empty and only a click chooses.
        const auto safe = cancelling ? cancelling : firstSafe;
        return {safe, safe};
    }
    return {0, cancelling};
}

// keys_ is computed from buttons_, so buttons_ must be declared before it in the class: members
// are initialized in declaration order, whatever the order written here.
AlertDialog::AlertDialog(const AlertRequest& request, QWidget* window)
    : QDialog(window), request_(request), buttons_(buttonsOf(request)), keys_(alertKeys(buttons_)) {
    setObjectName(QStringLiteral("alert"));
    setWindowTitle(QStringLiteral("Quillmark"));
    setAccessibleName(qs(request.messageText));
    setSizeGripEnabled(false);

    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("alertSymbol"));
    symbol->setTextFormat(Qt::PlainText);
    const QColor tint = request.style == AlertStyle::critical  ? color(Tone::red, palette())
                        : request.style == AlertStyle::warning ? color(Tone::orange, palette())
                                                               : color(Tone::accent, palette());
    symbol->setPixmap(symbolPixmap(symbolName(), tint, symbolPoints, devicePixelRatioF()));
    symbol->setFixedSize(static_cast<int>(symbolPoints), static_cast<int>(symbolPoints));
    symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    headline_ = makeLabel(qs(request.messageText), 13, Weight::bold);
    headline_->setObjectName(QStringLiteral("alertHeadline"));
    texts->addWidget(headline_);
    body_ = makeLabel(qs(request.informativeText), 11.5, Weight::regular);
    body_->setObjectName(QStringLiteral("alertBody"));
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setVisible(!request.informativeText.empty());
    texts->addWidget(body_);
    if (request.textField) {
        field_ = new QLineEdit(qs(request.textField->text));
        field_->setObjectName(QStringLiteral("alertTextField"));
        field_->setPlaceholderText(qs(request.textField->placeholder));
        field_->setAccessibleName(qs(request.textField->accessibleName));
        field_->setReadOnly(request.textField->readOnly);
        texts->addSpacing(4);
        texts->addWidget(field_);
    }
    if (request.checkBox) {
        check_ = new QCheckBox(actionTitle(qs(request.checkBox->title)));
        check_->setObjectName(QStringLiteral("alertCheckBox"));
        check_->setChecked(request.checkBox->checked);
        texts->addWidget(check_);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(symbol, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    // The first button sits on the right, where the eye ends; the others to its left in the request's order.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const AlertButton& spec = buttons_[i];
        // An empty returnButton equals no index, so then no button becomes the default.
        const bool returns = keys_.returnButton == i;
        QPushButton* button = pushButton(qs(spec.title), ControlSize::regular, returns && !spec.destructive);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setMinimumWidth(std::max(button->sizeHint().width(), 84));
        if (spec.destructive)
            markDestructive(*button);
        button->setDefault(returns);
        // `i` is captured by value, as the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        pushButtons_.push_back(button);
    }
    // Added after the stretch in reverse: buttons 0, 1, 2 go in as 2, 1, 0, which leaves 0 at the
    // right edge.
    for (auto it = pushButtons_.rbegin(); it != pushButtons_.rend(); ++it)
        row->addWidget(*it);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(row);

    // The width is fixed; the height is what the wrapped texts need at that width.
    setFixedWidth(alertWidth);
    // This has to follow all the additions above, since a widget added later wouldn't be counted
    // in the fixed height.
    setFixedHeight(layout->totalHeightForWidth(alertWidth));

    // The field is the first thing focused; else the button Return chooses, so the focus ring and Return agree.
    if (field_ != nullptr)
        field_->setFocus();
    else if (QPushButton* focused = returnButton())
        focused->setFocus();
}

QString AlertDialog::text() const {
    return headline_->text();
}

QString AlertDialog::informativeText() const {
    return body_->text();
}

const char* AlertDialog::symbolName() const {
    return request_.style == AlertStyle::informational ? "info.circle.fill" : "exclamationmark.triangle.fill";
}

// Null for an index past the end; returnButton() and escapeButton() also give null when their key
// has no button.
QPushButton* AlertDialog::button(std::size_t index) const {
    return index < pushButtons_.size() ? pushButtons_[index] : nullptr;
}

QPushButton* AlertDialog::returnButton() const {
    return keys_.returnButton ? button(*keys_.returnButton) : nullptr;
}

QPushButton* AlertDialog::escapeButton() const {
    return keys_.escapeButton ? button(*keys_.escapeButton) : nullptr;
}

// The text and the check mark are filled in only when the alert has a field or a check box;
// otherwise they keep AlertAnswer's defaults.
AlertAnswer AlertDialog::answer() const {
    AlertAnswer answer;
    answer.button = chosen_;
    if (field_ != nullptr)
        answer.text = field_->text().toStdString();
    if (check_ != nullptr)
        answer.checked = check_->isChecked();
    return answer;
}

void AlertDialog::reject() {
    // Escape, and the window manager's close button, take the way out the alert names.
    if (keys_.escapeButton) {
        choose(*keys_.escapeButton);
        return;
    }
    // No button stands for Escape, so the dialog closes as rejected and chosen_ is left as it was.
    QDialog::reject();
}

// Ends through done(), not reject(), which would call back into this method. With keys {0, 1},
// button 1 ends as Rejected; a lone OK with keys {0, 0} ends as Accepted, although Escape chooses
// it too. The exact button is in chosen_, not in the result code.
void AlertDialog::choose(std::size_t index) {
    chosen_ = index;
    done(keys_.escapeButton == index && keys_.returnButton != index ? QDialog::Rejected : QDialog::Accepted);
}

} // namespace qm::kit
