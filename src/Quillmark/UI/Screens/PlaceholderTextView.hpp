#pragma once

#include <QPlainTextEdit>

namespace qm {

/// The plain-text editor of release notes (the release sheet, the history sheet): it shows its placeholder, in
/// the placeholder colour and without wrapping, while it holds no text. Never rich text.
class PlaceholderTextView final : public QPlainTextEdit {
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString& placeholder) { setPlaceholderText(placeholder); }
    /// Room between the text and the editor's edges, in points.
    void setTextInsets(int horizontal, int vertical) { setViewportMargins(horizontal, vertical, horizontal, vertical); }
    /// The editor's text as UTF-8.
    std::string text() const;
};

} // namespace qm
