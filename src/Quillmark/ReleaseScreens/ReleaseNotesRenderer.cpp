/*
 * Converts release notes, plain or Markdown, into lines of styled text runs with paragraph indents
 * and spacing. renderReleaseNotes chooses the path: plain text becomes one line, while Markdown is
 * parsed into a cmark tree that a Renderer walks. For each block that holds text, the Renderer
 * splits the content into lines, collects the chain of blocks around it and applies that chain
 * from the outermost in, adding indents, markers and finally the text. List items already given a
 * marker and the lines built so far are shared across the whole walk, so one Renderer serves one
 * render, and the tree must outlive it.
 */
#include "Quillmark/ReleaseScreens/ReleaseNotesRenderer.hpp"

#include "Platform/Text/Text.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace qm {

// Runs are joined without a separator, so list markers and the tabs after them are part of the
// text.
std::string NotesLine::text() const {
    std::string out;
    for (const NotesRun& run : runs)
        out += run.text;
    return out;
}

std::string RenderedNotes::text() const {
    std::string out;
    // The line feed goes between lines only, and empty lines keep their place: "a", "" and "b"
    // give "a", two line feeds and "b".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i].text();
    }
    return out;
}

namespace {

// Inline style bits, as the update window's own parser numbers them.
constexpr unsigned emphasized = 1;
// Each style has its own bit, so nested styles add up by OR: strong text inside emphasis has 1 | 2
// = 3.
constexpr unsigned stronglyEmphasized = 2;
constexpr unsigned code = 4;
constexpr unsigned strikethrough = 32;

/// A piece of a line's inline text with its style bits and link.
struct Segment {
    std::string text;
    unsigned bits = 0;
    std::optional<std::string> link;
};
using InlineLine = std::vector<Segment>;

// `other` covers the blocks without formatting of their own, among them the table nodes that come
// from an extension.
enum class BlockKind { header, paragraph, codeBlock, listItem, orderedList, unorderedList, blockQuote, other };

/// One block component of a line, innermost first: the leaf, then each container around it.
struct Component {
    // Borrowed from the parsed tree. The pointer also serves as the list item's identity when
    // markers are drawn.
    cmark_node* node = nullptr;
    BlockKind kind = BlockKind::other;
    int headerLevel = 0;
};

// Freeing the root frees the whole tree, so only the document node may be held by this deleter.
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// Extension nodes get their type numbers when the extension is registered, so a switch can't name
// them as constants; they are told apart by type name.
bool isType(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type != nullptr && std::strcmp(type, name) == 0;
}

BlockKind kindOf(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING:
        return BlockKind::header;
    case CMARK_NODE_PARAGRAPH:
        return BlockKind::paragraph;
    case CMARK_NODE_CODE_BLOCK:
        return BlockKind::codeBlock;
    case CMARK_NODE_ITEM:
        return BlockKind::listItem;
    case CMARK_NODE_LIST:
        return cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? BlockKind::orderedList : BlockKind::unorderedList;
    case CMARK_NODE_BLOCK_QUOTE:
        return BlockKind::blockQuote;
    default:
        return BlockKind::other;
    }
}

std::unique_ptr<cmark_node, NodeDeleter> parseMarkdown(std::string_view notes) {
    static std::once_flag registered;
    // Registration changes tables shared by the whole process, so it runs once even when several
    // threads render notes.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return nullptr;
    // Bare addresses stay text, as in the update window's own reading of the notes.
    for (const char* name : {"strikethrough", "table"}) {
        // Extensions have to be attached before the text is fed. If one isn't found, its syntax is
        // read as ordinary text.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_feed(parser.get(), notes.data(), notes.size());
    // The finished tree belongs to the caller and outlives the parser, which is freed on return.
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

/// The leaf's inline text as lines: soft breaks are spaces, hard breaks end a line.
std::vector<InlineLine> inlineLines(cmark_node* leaf) {
    // Starting with one line keeps lines.back() valid. A leaf without content returns that single
    // empty line, which Renderer::leaf then drops.
    std::vector<InlineLine> lines(1);
    // `bits` and `links` are stacks that grow and shrink together. Their first entries, no style
    // and no link, stay in place, so back() is valid throughout.
    std::vector<unsigned> bits{0};
    std::vector<std::optional<std::string>> links{std::nullopt};
    // `extra` adds a style to this one piece without touching the stack, as code spans need: they
    // have no exit event that could pop it.
    const auto append = [&](const char* text, unsigned extra) {
        if (text == nullptr || *text == '\0')
            return;
        lines.back().push_back({text, bits.back() | extra, links.back()});
    };
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(leaf));
    for (cmark_event_type event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        // The iterator also reports the leaf it started from, on entering and leaving; only what
        // lies inside matters here.
        if (node == leaf)
            continue;
        const cmark_node_type type = cmark_node_get_type(node);
        const bool entering = event == CMARK_EVENT_ENTER;
        switch (type) {
        // Text, code and break nodes are leaves to cmark and are reported on entering only, so
        // these cases needn't test `entering`.
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            append(cmark_node_get_literal(node), 0);
            break;
        case CMARK_NODE_CODE:
            append(cmark_node_get_literal(node), code);
            break;
        case CMARK_NODE_SOFTBREAK:
            append(" ", 0);
            break;
        case CMARK_NODE_LINEBREAK:
            // The style stacks carry on, so emphasis or a link that spans a hard break applies to
            // both lines.
            lines.emplace_back();
            break;
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
        case CMARK_NODE_LINK:
            if (entering) {
                unsigned added = type == CMARK_NODE_EMPH     ? emphasized
                                 : type == CMARK_NODE_STRONG ? stronglyEmphasized
                                                             : 0;
                // Styles are inherited from the enclosing node. For "**a *b***", "a" gets 2 and
                // "b" gets 2 | 1 = 3. A link adds no bit, but its address passes down to the text
                // nested in it.
                bits.push_back(bits.back() | added);
                links.push_back(type == CMARK_NODE_LINK ? std::optional<std::string>(cmark_node_get_url(node))
                                                        : links.back());
            } else {
                bits.pop_back();
                links.pop_back();
            }
            break;
        default:
            // Strikethrough must push and pop both stacks like the cases above, or later text
            // would take the wrong style or link.
            if (isType(node, "strikethrough")) {
                if (entering) {
                    bits.push_back(bits.back() | strikethrough);
                    links.push_back(links.back());
                } else {
                    bits.pop_back();
                    links.pop_back();
                }
            }
            // An image shows its description, which its children hold.
            break;
        }
    }
    return lines;
}

/// A code block's text as lines; the line feed that ends the block starts no line of its own.
std::vector<std::string> codeLines(cmark_node* block) {
    // An empty literal gives no lines, while a blank line within the block is kept: "a", an empty
    // line and "b" give three entries.
    std::string literal = cmark_node_get_literal(block) != nullptr ? cmark_node_get_literal(block) : "";
    std::vector<std::string> lines;
    if (literal.empty())
        return lines;
    if (literal.back() == '\n')
        literal.pop_back();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = literal.find('\n', start);
        std::string line = literal.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Windows line ends leave a carriage return before the line feed, which would otherwise
        // stay in the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// A factor on the current font size: with a base of 10, a level 2 heading is set at 13. Levels 4
// to 6 share the last value.
double headerScale(int level) {
    switch (level) {
    case 1:
        return 1.5;
    case 2:
        return 1.3;
    case 3:
        return 1.2;
    default:
        return 1.1;
    }
}

/// The item's position in its list, counted from the list's first number.
long ordinalOf(cmark_node* item) {
    cmark_node* list = cmark_node_parent(item);
    // Each earlier sibling adds one, so the third item of a list starting at 5 gets 7. The numbers
    // written on later items in the source play no part.
    long ordinal = list != nullptr ? cmark_node_get_list_start(list) : 1;
    for (cmark_node* sibling = cmark_node_previous(item); sibling != nullptr; sibling = cmark_node_previous(sibling))
        ++ordinal;
    return ordinal;
}

class Renderer final {
public:
    explicit Renderer(double baseSize)
        : base_{NotesFont::Face::system, baseSize}, mono_{NotesFont::Face::monospaced, baseSize},
          bullet_{NotesFont::Face::bullet, baseSize}, tab_(1.38 * baseSize) {}

    RenderedNotes render(cmark_node* document) {
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
        for (cmark_event_type event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter.get())) {
            // Acting on entering alone renders each block once. Lists, items and quotes aren't
            // handled here; `leaf` finds them through the parents of the text block.
            if (event != CMARK_EVENT_ENTER)
                continue;
            cmark_node* node = cmark_iter_get_node(iter.get());
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_HEADING:
                leaf(node, inlineLines(node));
                break;
            case CMARK_NODE_CODE_BLOCK: {
                std::vector<InlineLine> lines;
                // Code carries no inline styles or links. Its font is chosen later, in `apply`.
                for (std::string& text : codeLines(node))
                    lines.push_back({Segment{std::move(text), 0, std::nullopt}});
                leaf(node, std::move(lines));
                break;
            }
            default:
                // A table cell's text isn't shown, but it still takes its line.
                if (isType(node, "table_cell"))
                    leaf(node, inlineLines(node));
                break;
            }
        }
        // This empties the Renderer's result while the marked items remain, so `render` is meant
        // to be called once per object.
        return std::move(result_);
    }

private:
    void leaf(cmark_node* node, std::vector<InlineLine> lines) {
        // A block without text adds no line and uses up no list marker. If one line has text, the
        // block's blank lines are kept too.
        const bool hasText = std::any_of(lines.begin(), lines.end(), [](const InlineLine& line) {
            return std::any_of(line.begin(), line.end(), [](const Segment& s) { return !s.text.empty(); });
        });
        if (!hasText)
            return;
        std::vector<Component> components;
        // The chain starts at the leaf and stops before the document node. A paragraph in a
        // bulleted item inside a quote gives paragraph, listItem, unorderedList, blockQuote.
        for (cmark_node* at = node; at != nullptr && cmark_node_get_type(at) != CMARK_NODE_DOCUMENT;
             at = cmark_node_parent(at)) {
            Component component{at, kindOf(at), 0};
            if (component.kind == BlockKind::header)
                component.headerLevel = cmark_node_get_heading_level(at);
            components.push_back(component);
        }
        for (const InlineLine& line : lines)
            addLine(components, line);
    }

    void addLine(const std::vector<Component>& components, const InlineLine& text) {
        NotesLine line;
        line.style.defaultTabInterval = tab_;
        // Fonts and the innermost-item flag pass from the leaf outwards; the components are applied from the
        // outermost in, so the leaf's own text comes last.
        std::vector<NotesFont> fonts(components.size());
        std::vector<bool> innermostItem(components.size());
        // A heading's font also reaches the containers around it. With a base of 10, a level 1
        // heading in a list item gives the item size 15 as well, so its number and indent grow
        // along.
        NotesFont current = base_;
        bool flag = true;
        for (std::size_t i = 0; i < components.size(); ++i) {
            if (components[i].kind == BlockKind::header) {
                current = NotesFont{NotesFont::Face::system, current.size * headerScale(components[i].headerLevel),
                                    true, false};
            }
            fonts[i] = current;
            innermostItem[i] = flag;
            // The flag is cleared after the first list item is met, so that item still sees true
            // and the ones further out see false.
            flag = flag && components[i].kind != BlockKind::listItem;
        }
        // The decrement is part of the test, so the unsigned index goes down to 0 without
        // wrapping.
        for (std::size_t i = components.size(); i-- > 0;)
            apply(components, i, fonts[i], innermostItem[i], text, line);
        result_.lines.push_back(std::move(line));
    }

    void apply(const std::vector<Component>& components, std::size_t i, const NotesFont& f, bool innermostItem,
               const InlineLine& text, NotesLine& line) {
        NotesParagraphStyle& style = line.style;
        const Component& component = components[i];
        switch (component.kind) {
        case BlockKind::header:
            // The size is already scaled: with a base of 10, a level 1 heading gets 0.8 * 15 = 12
            // before and after.
            style.spacingBefore += 0.8 * f.size;
            style.spacingAfter += 0.8 * f.size;
            appendStyled(text, f, line);
            break;
        case BlockKind::paragraph:
            // The next component is the direct parent. A paragraph right inside an item gets less
            // space after it and none before, which keeps list entries close together.
            if (i + 1 < components.size() && components[i + 1].kind == BlockKind::listItem) {
                style.spacingAfter += 0.3 * f.size;
            } else {
                style.spacingAfter += 0.5 * f.size;
                style.spacingBefore += 0.5 * f.size;
            }
            appendStyled(text, f, line);
            break;
        case BlockKind::codeBlock:
            style.spacingAfter += 0.25 * f.size;
            // Only the later visual lines need the indent, as the first one is moved by the tab
            // character added next.
            style.headIndent += tab_;
            append(line, {"\t", base_});
            for (const Segment& segment : text)
                append(line, {segment.text, mono_});
            break;
        case BlockKind::listItem: {
            // Outer items add neither indent nor marker: the innermost item counts the outer lists
            // itself, so they would be counted twice.
            if (!innermostItem)
                break;
            std::size_t containers = 0;
            for (std::size_t j = i; j < components.size(); ++j) {
                const BlockKind kind = components[j].kind;
                if (kind == BlockKind::orderedList || kind == BlockKind::unorderedList || kind == BlockKind::blockQuote)
                    ++containers;
            }
            // Lists and quotes from this item outwards set the depth. With size and base both 10,
            // an item two lists deep gets 1.5 * 10 * 2 = 30, and with tab stops of 13.8 the head
            // indent becomes three stops, 41.4.
            const double indent = 1.5 * f.size * static_cast<double>(containers);
            style.firstLineHeadIndent += indent;
            // Rounded up to whole tab stops; the small allowance keeps an exact multiple where it is.
            style.headIndent += std::ceil(indent / tab_ - 1e-9) * tab_;
            // insert reports true only the first time, so the marker appears on the item's first
            // line. Its further lines and paragraphs get just the tab below and line up with the
            // text.
            if (marked_.insert(component.node).second) {
                const bool ordered = i + 1 < components.size() && components[i + 1].kind == BlockKind::orderedList;
                if (ordered)
                    append(line, {std::to_string(ordinalOf(component.node)) + ".", f});
                else
                    append(line, {"\u2022", bullet_});
            }
            // The tab is added with or without a marker. After a number in the base font it joins
            // that run, giving "1." and the tab in one run.
            append(line, {"\t", base_});
            break;
        }
        case BlockKind::blockQuote:
            // Each quote level adds one tab stop, on top of the indent that a list item inside it
            // has already counted.
            style.firstLineHeadIndent += tab_;
            style.headIndent += tab_;
            break;
        case BlockKind::orderedList:
        case BlockKind::unorderedList:
        case BlockKind::other:
            break;
        }
    }

    void appendStyled(const InlineLine& text, const NotesFont& f, NotesLine& line) {
        for (const Segment& segment : text) {
            // Inline code takes the monospaced font at the base size, even in a heading, and so
            // drops the heading's size and bold.
            NotesFont font = (segment.bits & code) != 0 ? mono_ : f;
            // Flags are only switched on, so emphasis within a heading keeps the heading's bold.
            if ((segment.bits & stronglyEmphasized) != 0) {
                font.bold = true;
                font.italic = font.italic || (segment.bits & emphasized) != 0;
            } else if ((segment.bits & emphasized) != 0) {
                font.italic = true;
            }
            append(line, {segment.text, font, (segment.bits & strikethrough) != 0, segment.link});
        }
    }

    /// Appends a run, joined to the one before when they look the same.
    static void append(NotesLine& line, NotesRun run) {
        // Callers needn't filter: an empty run would otherwise split two runs that could be
        // joined.
        if (run.text.empty())
            return;
        if (!line.runs.empty()) {
            NotesRun& last = line.runs.back();
            // Font, strikethrough and link must all match; joining runs with different links would
            // lose one of the addresses.
            if (last.font == run.font && last.strikethrough == run.strikethrough && last.link == run.link) {
                last.text += run.text;
                return;
            }
        }
        line.runs.push_back(std::move(run));
    }

    NotesFont base_;
    NotesFont mono_;
    NotesFont bullet_;
    // Serves both as the lines' tab interval and as the unit of the indents; the two must agree
    // for text after a tab to line up with wrapped lines.
    double tab_;
    // Holds borrowed node pointers, valid only while the document exists.
    std::set<cmark_node*> marked_;
    RenderedNotes result_;
};

RenderedNotes plainNotes(std::string_view notes, double baseSize) {
    RenderedNotes rendered;
    rendered.plain = true;
    NotesLine line;
    // The whole text, line feeds included, goes into a single run, so text() gives the notes back
    // unchanged. Empty notes still make one line here, while empty Markdown makes none.
    line.runs.push_back({std::string(notes), NotesFont{NotesFont::Face::system, baseSize}});
    rendered.lines.push_back(std::move(line));
    return rendered;
}

} // namespace

RenderedNotes renderReleaseNotes(std::string_view notes, NotesFormat format, double baseSize) {
    // Bytes that aren't valid UTF-8 skip the Markdown parser, which would replace them, and are
    // passed on as they came.
    if (format == NotesFormat::plainText || !text::isValidUtf8(notes))
        return plainNotes(notes, baseSize);
    const auto document = parseMarkdown(notes);
    if (!document)
        return plainNotes(notes, baseSize);
    // `document` lives until the function returns, longer than the temporary Renderer that keeps
    // pointers into it.
    return Renderer(baseSize).render(document.get());
}

} // namespace qm
