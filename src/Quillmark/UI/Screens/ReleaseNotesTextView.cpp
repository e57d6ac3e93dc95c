/*
 * Lays rendered release notes into a text document, line by line and run by run, using the colours
 * of the current palette. New notes come in through setNotes, which stores them and calls
 * layNotes; a palette change calls layNotes again on the stored copy. Both paths rebuild the whole
 * document, so notes_ is the source and the document is merely its picture. The two helpers turn
 * the fonts and paragraph styles of the notes into their Qt counterparts.
 */
#include "Quillmark/UI/Screens/ReleaseNotesTextView.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qm {

namespace {

QFont fontOf(const NotesFont& font) {
    const kit::Weight weight = font.bold ? kit::Weight::bold : kit::Weight::regular;
    QFont made;
    switch (font.face) {
    case NotesFont::Face::monospaced:
        made = kit::monospacedFont(font.size, weight);
        break;
    case NotesFont::Face::bullet:
        made = kit::systemFont(font.size, weight);
        // The update window's bullets are Menlo's; where Menlo isn't installed they take the system font.
        if (QFontDatabase::hasFamily(QStringLiteral("Menlo")))
            made.setFamily(QStringLiteral("Menlo"));
        break;
    case NotesFont::Face::system:
        made = kit::systemFont(font.size, weight);
        break;
    }
    made.setItalic(font.italic);
    return made;
}

QTextBlockFormat blockFormat(const NotesParagraphStyle& style) {
    QTextBlockFormat format;
    format.setTopMargin(style.spacingBefore);
    format.setBottomMargin(style.spacingAfter);
    format.setLeftMargin(style.headIndent);
    // Qt counts the first line's indent from the left margin, while the style gives both from the
    // edge. With headIndent 20 and firstLineHeadIndent 8 the margin is 20 and the indent -12, so
    // the first line starts at 8 and wrapped lines at 20.
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    if (style.defaultTabInterval > 0) {
        QList<QTextOption::Tab> tabs;
        // Tab stops are laid out one by one: an interval of 28 gives 28, 56 and so on up to 672.
        for (int i = 1; i <= 24; ++i)
            tabs.append(QTextOption::Tab(style.defaultTabInterval * i, QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    return format;
}

} // namespace

ReleaseNotesTextView::ReleaseNotesTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card shows through; a style sheet would keep the text's colour of the palette it was set in.
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    document()->setDocumentMargin(0);
    kit::followLayoutDirection(*this, *document());
    setViewportMargins(6, 8, 6, 8);
    kit::followPalette(*this, "qmNotes", [this] {
        if (hasNotes_)
            layNotes();
    });
}

void ReleaseNotesTextView::setNotes(const RenderedNotes& notes) {
    // Without the hasNotes_ test, first notes that equal a default RenderedNotes would be skipped
    // and never counted or laid.
    if (hasNotes_ && notes == notes_)
        return;
    notes_ = notes;
    hasNotes_ = true;
    ++replacements_;
    layNotes();
}

void ReleaseNotesTextView::layNotes() {
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    const QPalette shown = QApplication::palette(this);
    const QColor label = kit::textColor(kit::Tone::label, shown);
    const QColor link = kit::textColor(kit::Tone::accent, shown);
    for (std::size_t i = 0; i < notes_.lines.size(); ++i) {
        const NotesLine& line = notes_.lines[i];
        // A cleared document still holds one empty block. The first line takes that block over;
        // inserting one for it too would leave a blank paragraph on top.
        if (i == 0)
            cursor.setBlockFormat(notes_.plain ? QTextBlockFormat() : blockFormat(line.style));
        else
            cursor.insertBlock(blockFormat(line.style));
        for (const NotesRun& run : line.runs) {
            QTextCharFormat format;
            format.setFont(fontOf(run.font));
            format.setForeground(run.link ? link : label);
            format.setFontStrikeOut(run.strikethrough);
            // A link is shown as one, but the preview is a picture of the update window: nothing opens.
            format.setFontUnderline(run.link.has_value());
            cursor.insertText(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())), format);
        }
    }
    // The text went in through a separate cursor. Moving the view's own cursor shows the newly
    // laid notes from their beginning.
    moveCursor(QTextCursor::Start);
}

} // namespace qm
