#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPlainTextEdit;

namespace qm::kit {

/// A run of styled text for a details box (a diff's added and removed lines, a log's stages). Always plain text.
struct TextRun {
    QString text;
    std::optional<Shade> colour; ///< drawn as its tone's text colour (`textColor`); the label colour when none
    bool bold = false;
};

/// Whether a box scrolled to `value` of `maximum` follows new text to its end: when its reader is at the end
/// (above 98 % of the way down), or when its text still fits and there is nothing to scroll.
bool followsEnd(int value, int maximum);

/// The kit's read-only, selectable, monospaced text box of a fixed height on a rounded card: a problem's details,
/// a release log, a diff, a how-to. Text is never read as markup.
class DetailsTextView final : public QWidget {
    Q_OBJECT

public:
    /// Shows `runs` instead of `text` when given.
    DetailsTextView(const QString& text, std::optional<std::vector<TextRun>> runs, double height,
                    QWidget* parent = nullptr);

    /// Replaces the whole text; keeps following the end when the reader was there, else leaves the view where the
    /// reader scrolled it.
    void setText(const QString& text);
    QString text() const;
    QPlainTextEdit* textView() const { return textView_; }

private:
    /// Sets the runs into the document, each tone as text in the palette of the moment.
    void layRuns();

    QPlainTextEdit* textView_;
    std::optional<std::vector<TextRun>> runs_;
};

} // namespace qm::kit
