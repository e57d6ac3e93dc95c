#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"

#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"

#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTextOption>

#include <vector>

namespace qm {

namespace {

/// Holds back the deletion of an editor and of everything around it while its paste reads the clipboard, and lets
/// it happen once the text is in. Another program's clipboard may answer slowly, and Qt can wait for it in a nested
/// event loop: a click there that closes the sheet would otherwise delete the editor under Qt's own paste, which
/// goes on using it after the wait.
class DeletionHold final : public QObject {
public:
    explicit DeletionHold(QWidget& editor) {
        for (QWidget* each = &editor; each != nullptr; each = each->parentWidget()) {
            each->installEventFilter(this);
            watched_.emplace_back(each);
        }
    }
    DeletionHold(const DeletionHold&) = delete;
    DeletionHold& operator=(const DeletionHold&) = delete;

    ~DeletionHold() override {
        for (const QPointer<QObject>& each : watched_)
            if (each)
                each->removeEventFilter(this);
        // Posted now, they come once the paste has returned to the event loop.
        for (const QPointer<QObject>& each : held_)
            if (each)
                each->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        held_.emplace_back(watched);
        return true;
    }

private:
    std::vector<QPointer<QObject>> watched_;
    std::vector<QPointer<QObject>> held_;
};

} // namespace

const QString PlaceholderTextView::pasteNoticeText =
    QStringLiteral("The paste didn't finish: the app you copied from didn't hand the text over in time. Paste again "
                   "to try once more.");

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab types a tab (Markdown indents); Ctrl+Tab leaves.
    setTabChangesFocus(false);
    kit::letControlTabLeave(*this);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The first keystroke must take the placeholder away at once.
    connect(this, &QPlainTextEdit::textChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::textChanged, this, [this] { showPasteNotice(false); });
}

QLabel* PlaceholderTextView::pasteNotice() {
    if (pasteNotice_ == nullptr) {
        pasteNotice_ = kit::makeLabel(pasteNoticeText, 12, kit::Weight::regular);
        pasteNotice_->setObjectName(QStringLiteral("pasteNotice"));
        screens::setTone(*pasteNotice_, screens::Tone::orange);
        pasteNotice_->setVisible(false);
    }
    return pasteNotice_;
}

void PlaceholderTextView::showPasteNotice(bool shown) {
    if (pasteNotice_ == nullptr || !pasteNotice_->isHidden() == shown)
        return;
    pasteNotice_->setVisible(shown);
    // The sheet around the editor makes room for the line, or gives it back.
    kit::fitSheetToContent(*this);
}

void PlaceholderTextView::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    viewport()->update();
}

std::string PlaceholderTextView::text() const {
    return toPlainText().toStdString();
}

QRectF PlaceholderTextView::placeholderRect() const {
    // Where the first line of text would start: the document's margin inside the viewport.
    const qreal margin = document()->documentMargin();
    return QRectF(viewport()->rect()).adjusted(margin, margin, -margin, 0);
}

bool PlaceholderTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && source->hasText();
}

void PlaceholderTextView::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly())
        return;
    showPasteNotice(false);
    QString text;
    bool offered = false;
    {
        const DeletionHold hold(*this);
        // Plain text only: Qt would turn a Markdown offer into formatting and lose its marks.
        offered = source->hasText();
        if (offered)
            text = source->text();
    }
    if (text.isEmpty()) {
        // Offered, yet nothing came: the program that offered it answered later than Qt waits for it.
        if (offered)
            showPasteNotice(true);
        return;
    }
    insertPlainText(text);
    ensureCursorVisible();
}

void PlaceholderTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (placeholder_.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    painter.setPen(palette().placeholderText().color());
    painter.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(placeholderRect(), placeholder_, option);
}

} // namespace qm
