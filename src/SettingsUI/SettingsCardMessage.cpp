/*
 * Two widgets that pair a tinted symbol with text: a plain note for use inside a card, and a
 * notice that paints its own tinted background. Both render the symbol to a pixmap held by a
 * label, so the pixmap has to be made again whenever the symbol or tint changes. The note also
 * does this when the palette changes, because its tint may be taken from the palette.
 */
#include "SettingsUI/SettingsCardMessage.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

namespace {

// The message's symbol in the size of the text around it.
constexpr double messageSymbolSize = 13;
constexpr double noticeSymbolSize = 15;

// Makes the fixed box for a symbol, two points taller than wide: size 13 gives 13 by 15. The label
// has no parent yet; it gets one when the caller's layout takes it in.
QLabel* symbolLabel(double size) {
    auto* label = new QLabel;
    label->setFixedSize(static_cast<int>(size), static_cast<int>(size) + 2);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

SettingsCardMessage::SettingsCardMessage(std::string symbol, QColor tint, const QString& message, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), icon_(symbolLabel(messageSymbolSize)),
      message_(kit::secondaryLabel(message, 11)) {
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setObjectName(QStringLiteral("settingsCardMessageText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(9);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(message_, 1, Qt::AlignTop);
    // The accessible name is a separate copy of the text, so setMessage() has to renew it along
    // with the label.
    setAccessibleName(message);
    // Runs last because it draws into icon_ using the stored symbol and tint.
    paintSymbol();
}

// Symbol and tint change together, so the pixmap is rendered once for both.
void SettingsCardMessage::setSymbol(std::string symbol, QColor tint) {
    symbol_ = std::move(symbol);
    tint_ = std::move(tint);
    paintSymbol();
}

void SettingsCardMessage::setMessage(const QString& message) {
    message_->setText(message);
    setAccessibleName(message);
}

// The label holds the only copy of the message that can be read back here.
QString SettingsCardMessage::message() const {
    return message_->text();
}

// The pixmap has its colour baked in and would keep the old palette's shade, so a palette change
// renders it again.
void SettingsCardMessage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
}

// An invalid tint is resolved here at each rendering and never written back to tint_, so tint()
// still returns the invalid colour and the next palette change can pick a new shade.
void SettingsCardMessage::paintSymbol() {
    // The message is one line of 11-point text about 14 points high; the symbol sits level with its first line.
    const QColor tint = tint_.isValid() ? tint_ : kit::color(kit::Tone::secondaryLabel, palette());
    // Rendered at 12 points, one less than the label's width of 13, and at the screen's pixel
    // ratio so it stays sharp.
    icon_->setPixmap(kit::symbolPixmap(symbol_, tint, messageSymbolSize - 1, devicePixelRatioF()));
}

SettingsNoticeCard::SettingsNoticeCard(std::string symbol, QColor tint, const QString& title, const QString& message,
                                       QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), icon_(symbolLabel(noticeSymbolSize)),
      title_(kit::makeLabel(title, 12, kit::Weight::medium)), message_(kit::secondaryLabel(message, 11)) {
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(title_);
    texts->addWidget(message_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(11);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    // Adding the inner layout to the widget's own one also makes the two text labels children of
    // the notice.
    layout->addLayout(texts, 1);
    // Title and message are joined into one name, such as "Title, message", for the notice as a
    // whole.
    setAccessibleName(title + QStringLiteral(", ") + message);
    paintSymbol();
}

// The tint shows in two places: the symbol's pixmap, rendered anew, and the background and border,
// which read tint_ at the next paint that update() asks for.
void SettingsNoticeCard::setTint(QColor tint) {
    tint_ = std::move(tint);
    paintSymbol();
    update();
}

void SettingsNoticeCard::paintSymbol() {
    icon_->setPixmap(kit::symbolPixmap(symbol_, tint_, noticeSymbolSize, devicePixelRatioF()));
}

void SettingsNoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    // Setting the alpha replaces any transparency the tint came with, so the strength is the same
    // for every tint.
    fill.setAlphaF(0.09f);
    QColor border = tint_;
    border.setAlphaF(0.28f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The path runs half a point inside the widget, so the one-point border is not clipped; radius
    // 11.5 plus half the pen makes an outer corner of 12.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

} // namespace qm
