#pragma once

#include <QPlainTextEdit>
#include <QPointer>

class QLabel;

namespace qm {

/// The plain-text editor of release notes (the release sheet, the history sheet): it shows its placeholder, in
/// the placeholder colour, while it holds no text. Never rich text. The placeholder wraps at words, and inside a
/// word longer than the line (an app's name without a space), where Qt's own placeholder would run past the edge.
/// A paste takes the clipboard's plain text as it is (Markdown stays its source), and what holds the editor isn't
/// deleted while the paste waits for another program's clipboard. A paste whose text never arrives (the program
/// that offered it answered later than Qt waits) says so in `pasteNotice`.
class PlaceholderTextView final : public QPlainTextEdit {
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    /// Room between the text and the editor's edges, in points.
    void setTextInsets(int horizontal, int vertical) { setViewportMargins(horizontal, vertical, horizontal, vertical); }
    /// The editor's text as UTF-8.
    std::string text() const;
    /// Where the placeholder is drawn, in the viewport's coordinates.
    QRectF placeholderRect() const;
    /// The line the editor's holder puts under it: hidden until a paste offered text and none arrived, and again
    /// once the text changes or the next paste starts. Made on the first call.
    QLabel* pasteNotice();
    /// What the notice says.
    static const QString pasteNoticeText;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void showPasteNotice(bool shown);

    QString placeholder_;
    QPointer<QLabel> pasteNotice_;
};

} // namespace qm
