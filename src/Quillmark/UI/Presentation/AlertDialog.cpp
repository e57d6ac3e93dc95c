#include "Quillmark/UI/Presentation/AlertDialog.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/SheetFitting.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qm::kit {

namespace {

constexpr double symbolPoints = 44;

std::vector<AlertButton> buttonsOf(const AlertRequest& request) {
    return request.buttons.empty() ? std::vector<AlertButton>{AlertButton{"OK"}} : request.buttons;
}

/// The alert's texts, scrolling when they are taller than the screen leaves room for: as tall as the wrapped texts
/// are at its width, so the alert's layout measures the whole height and shrinks it only when it must.
class AlertTextScroll final : public QScrollArea {
public:
    explicit AlertTextScroll(QWidget* content) {
        setObjectName(QStringLiteral("alertTextScroll"));
        scrollDownOnly(*this, content);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override {
        return {widget()->minimumSizeHint().width(), std::min(sizeHint().height(), 4 * fontMetrics().height())};
    }
};

/// Where an alert of `window` shows: its screen's free area, and the frame a window manager puts around a window
/// there (the alert isn't framed yet: its window, or another framed window shown there, tells).
struct AlertScreen {
    QRect free;
    QMargins frame;
};

std::optional<AlertScreen> alertScreen(const QWidget* window) {
    const QWidget* framed = window != nullptr ? window->window() : nullptr;
    if (framed == nullptr)
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->frameGeometry() != top->geometry()) {
                framed = top;
                break;
            }
    QScreen* screen = framed != nullptr ? framed->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    QMargins frame;
    if (framed != nullptr) {
        const QRect outer = framed->frameGeometry();
        const QRect inner = framed->geometry();
        frame = {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom()};
    }
    return AlertScreen{screen->availableGeometry(), frame};
}

} // namespace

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
        if (buttons[i].cancels && !cancelling)
            cancelling = i;
        if (!buttons[i].destructive && !firstSafe)
            firstSafe = i;
    }
    if (buttons.front().destructive) {
        const auto safe = cancelling ? cancelling : firstSafe;
        return {safe, safe};
    }
    return {0, cancelling};
}

AlertDialog::AlertDialog(const AlertRequest& request, QWidget* window)
    : QDialog(window), request_(request), buttons_(buttonsOf(request)), keys_(alertKeys(buttons_)) {
    setObjectName(QStringLiteral("alert"));
    setWindowTitle(QStringLiteral("Quillmark"));
    setAccessibleName(qs(request.messageText));
    // Heard as an alert, which a screen reader reads out at once, not as one more dialog.
    setAccessibleRole(*this, QAccessible::AlertMessage);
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

    auto* textColumn = new QWidget;
    textColumn->setObjectName(QStringLiteral("alertTexts"));
    auto* texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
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
    top->addWidget(new AlertTextScroll(textColumn), 1);

    // The first button sits on the right, where the eye ends; the others to its left in the request's order.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const AlertButton& spec = buttons_[i];
        const bool returns = keys_.returnButton == i;
        QPushButton* button = pushButton(qs(spec.title), ControlSize::regular, returns && !spec.destructive);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setMinimumWidth(std::max(button->sizeHint().width(), 84));
        if (spec.destructive)
            markDestructive(*button);
        button->setDefault(returns);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        pushButtons_.push_back(button);
    }
    for (auto it = pushButtons_.rbegin(); it != pushButtons_.rend(); ++it)
        row->addWidget(*it);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(row);

    // The width is fixed; the height is what the wrapped texts need at that width, up to what the screen has room
    // for: a longer text scrolls and the buttons stay on the screen.
    setFixedWidth(alertWidth);
    int height = layout->totalHeightForWidth(alertWidth);
    if (const auto screen = alertScreen(window))
        height = std::max(std::min(height, screen->free.height() - screen->frame.top() - screen->frame.bottom()),
                          layout->minimumSize().height());
    setFixedHeight(height);

    // The field is the first thing focused; else the button Return chooses, so the focus ring and Return agree.
    if (field_ != nullptr)
        field_->setFocus();
    else if (QPushButton* focused = returnButton())
        focused->setFocus();
}

void AlertDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Alone (not a sheet of a window), it is centred on its screen's free area with its frame, so a tall alert's
    // top edge and buttons are both on the screen.
    if (parentWidget() != nullptr)
        return;
    if (const auto screen = alertScreen(nullptr)) {
        const QSize outer = size().grownBy(screen->frame);
        const QPoint corner(screen->free.x() + (screen->free.width() - outer.width()) / 2,
                            screen->free.y() + std::max(0, (screen->free.height() - outer.height()) / 2));
        setGeometry(QRect(corner + QPoint(screen->frame.left(), screen->frame.top()), size()));
    }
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

QPushButton* AlertDialog::button(std::size_t index) const {
    return index < pushButtons_.size() ? pushButtons_[index] : nullptr;
}

QPushButton* AlertDialog::returnButton() const {
    return keys_.returnButton ? button(*keys_.returnButton) : nullptr;
}

QPushButton* AlertDialog::escapeButton() const {
    return keys_.escapeButton ? button(*keys_.escapeButton) : nullptr;
}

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
    QDialog::reject();
}

void AlertDialog::choose(std::size_t index) {
    chosen_ = index;
    done(keys_.escapeButton == index && keys_.returnButton != index ? QDialog::Rejected : QDialog::Accepted);
}

} // namespace qm::kit
