#pragma once

#include <QPlainTextEdit>

namespace qm {

/// The plain-text editor of release notes (the release sheet, the history sheet): it shows its placeholder, in
/// the placeholder colour, while it holds no text. Never rich text. The placeholder wraps at words, and inside a
/// word longer than the line (an app's name without a space), where Qt's own placeholder would run past the edge.
/// A paste takes the clipboard's plain text as it is (Markdown stays its source), and what holds the editor isn't
/// deleted while the paste waits for another program's clipboard.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QString placeholder_;
};

} // namespace qm
