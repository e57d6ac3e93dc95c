#pragma once

#include "Quillmark/ReleaseScreens/ReleaseNotesRenderer.hpp"

#include <QTextEdit>

namespace qm {

/// Rendered release notes in a read-only, selectable, scrolling text view without a background. Setting notes
/// equal to the ones shown changes nothing, so the selection and the scroll position stay; a palette change lays
/// them again in its colours.
class ReleaseNotesTextView final : public QTextEdit {
public:
    explicit ReleaseNotesTextView(QWidget* parent = nullptr);

    void setNotes(const RenderedNotes& notes);
    const RenderedNotes& notes() const { return notes_; }
    /// How many times the text was replaced.
    int replacements() const { return replacements_; }

private:
    /// Sets the notes into the document in the palette's colours.
    void layNotes();

    RenderedNotes notes_;
    bool hasNotes_ = false;
    int replacements_ = 0;
};

} // namespace qm
