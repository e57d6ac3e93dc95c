#pragma once

#include "ReleaseCore/Records/NotesFormat.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// A font of rendered notes, by role: the view picks the real font. Sizes are in points.
struct NotesFont {
    enum class Face {
        system,     ///< the system font
        monospaced, ///< inline code and code blocks
        bullet,     ///< list bullets: "Menlo" where it is installed, else the system font
    };
    Face face = Face::system;
    double size = 12;
    bool bold = false;
    bool italic = false;

    NotesFont() = default;
    NotesFont(Face face, double size, bool bold = false, bool italic = false)
        : face(face), size(size), bold(bold), italic(italic) {}

    bool operator==(const NotesFont&) const = default;
};

/// A stretch of one line in one look. Every run is drawn in the label colour; a link keeps its address.
struct NotesRun {
    std::string text;
    NotesFont font;
    bool strikethrough = false;
    std::optional<std::string> link;

    NotesRun() = default;
    NotesRun(std::string text, NotesFont font, bool strikethrough = false,
             std::optional<std::string> link = std::nullopt)
        : text(std::move(text)), font(font), strikethrough(strikethrough), link(std::move(link)) {}

    bool operator==(const NotesRun&) const = default;
};

/// How a line is laid out, in points. The first line of a wrapped line starts at `firstLineHeadIndent`, the
/// others at `headIndent`; tabs stop at every multiple of `defaultTabInterval`.
struct NotesParagraphStyle {
    double spacingBefore = 0;
    double spacingAfter = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double defaultTabInterval = 0;

    bool operator==(const NotesParagraphStyle&) const = default;
};

/// One line of rendered notes: one paragraph of the view.
struct NotesLine {
    NotesParagraphStyle style;
    std::vector<NotesRun> runs;

    std::string text() const;
    bool operator==(const NotesLine&) const = default;
};

/// Release notes as styled lines. Lines are separated by one line feed that carries no look of its own.
struct RenderedNotes {
    /// The notes as they were written, in one run of the base font, with no paragraph style and no line handling:
    /// plain-text notes, and Markdown that could not be read (invalid UTF-8, a parser failure).
    bool plain = false;
    std::vector<NotesLine> lines;

    /// The lines joined with line feeds.
    std::string text() const;
    bool operator==(const RenderedNotes&) const = default;
};

/// Styles release notes roughly as the update window shows them, at a base size in points. Markdown is read with
/// cmark-gfm (strikethrough and tables on, bare addresses not turned into links): a soft break is a space, a hard
/// break starts a new line. Never fails: notes that can't be read as Markdown come back plain.
RenderedNotes renderReleaseNotes(std::string_view notes, NotesFormat format, double baseSize);

} // namespace qm
