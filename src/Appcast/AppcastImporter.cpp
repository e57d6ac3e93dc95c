#include "Appcast/AppcastImporter.hpp"

#include "Appcast/AppcastWriter.hpp"
#include "Appcast/DatePattern.hpp"
#include "Appcast/FeedDate.hpp"
#include "Appcast/XmlEventParser.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <deque>
#include <set>

namespace qm {
namespace {

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

/// The encoding the XML declaration names, when the document starts with one that does.
std::optional<std::string> declaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml"))
        return std::nullopt;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return std::nullopt;
    std::size_t at = declaration.find_first_not_of(" \t\r\n", key + 8);
    if (at == std::string_view::npos || declaration[at] != '=')
        return std::nullopt;
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(declaration.substr(at + 1, end - at - 1));
}

/// Text that isn't UTF-8, read in the single-byte encoding its declaration names (windows-1252, say);
/// ISO Latin-1 when it names none that is known, so every byte sequence still reads.
std::string singleByteToUtf8(std::string_view bytes) {
    if (const auto encoding = declaredEncoding(bytes)) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(encoding->c_str(), &status);
        if (U_SUCCESS(status) && converter != nullptr && ucnv_getMaxCharSize(converter) == 1) {
            ucnv_close(converter);
            const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), encoding->c_str());
            if (!text.isBogus()) {
                std::string out;
                return text.toUTF8String(out);
            }
        } else if (converter != nullptr) {
            ucnv_close(converter);
        }
    }
    return latin1ToUtf8(bytes);
}

// Each "<!" is looked at with the full upper-case mapping of what follows it, so no spelling or case of the
// keywords slips through, without mapping the whole feed. Every character maps to at least one, so the seven
// letters of a keyword come from at most seven characters of four bytes.
bool declaresDoctypeOrEntity(std::string_view text) {
    constexpr std::size_t window = 32;
    for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
        const std::string_view next = text.substr(at + 2, window);
        icu::UnicodeString upper =
            icu::UnicodeString::fromUTF8(icu::StringPiece(next.data(), static_cast<int32_t>(next.size())));
        upper.toUpper(icu::Locale::getRoot());
        if (upper.startsWith(icu::UnicodeString(u"DOCTYPE")) || upper.startsWith(icu::UnicodeString(u"ENTITY")))
            return true;
    }
    return false;
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view pattern) {
    return at <= text.size() && text.size() - at >= pattern.size() && text.compare(at, pattern.size(), pattern) == 0;
}

std::size_t skipPast(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

bool hasPrefixColon(std::string_view name) {
    return name.find(':') != std::string_view::npos;
}

using Prefixes = std::set<std::string, std::less<>>;

class RootParser final : public XmlEventHandler {
public:
    std::optional<std::string> rootName;
    std::map<std::string, std::string> namespaces;
    std::optional<std::string> channelTitle;

    void startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
        if (depth_ == 0 && !rootName) {
            rootName = std::string(name);
            for (const auto& attribute : attributes) {
                if (attribute.name.starts_with("xmlns:")) {
                    namespaces[std::string(attribute.name.substr(6))] = std::string(attribute.value);
                }
            }
        }
        ++depth_;
        if (depth_ == 2) {
            inChannel_ = name == "channel";
        } else if (depth_ == 3) {
            inTitle_ = inChannel_ && name == "title";
        }
        text_.clear();
    }

    // Only the channel's title is kept, so only text inside it is gathered: what follows the last start
    // tag before its end tag.
    void characters(std::string_view text) override {
        if (inTitle_ && !channelTitle) {
            text_ += text;
        }
    }

    // The root pass leaves CDATA content out: a title given only as CDATA reads as empty.
    void cdata(std::string_view) override {}

    void endElement(std::string_view) override {
        if (depth_ == 3 && inTitle_ && !channelTitle) {
            channelTitle = text::trimmed(text_);
        }
        if (depth_ == 3) {
            inTitle_ = false;
        } else if (depth_ == 2) {
            inChannel_ = false;
        }
        if (depth_ > 0) {
            --depth_;
        }
    }

private:
    int depth_ = 0;
    bool inChannel_ = false; // the element at depth 2 is "channel"
    bool inTitle_ = false;   // ... and the one at depth 3 "title"
    std::string text_;
};

class ItemParser final : public XmlEventHandler {
public:
    /// The prefixes must outlive the parser.
    explicit ItemParser(const Prefixes& sparklePrefixes) : sparklePrefixes_(&sparklePrefixes) {}

    std::optional<std::string> title, pubDate, build, shortVersion, minimumSystemVersion, notesText, descriptionFormat,
        enclosureURL, edSignature;
    std::optional<std::int64_t> length;

    void startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
        ++depth_;
        text_.clear();
        if (depth_ != 3) {
            return;
        }
        if (name == "enclosure") {
            enclosureURL = attribute(attributes, "url");
            const auto lengthText = attribute(attributes, "length");
            length = lengthText ? text::decimalInteger(*lengthText) : std::nullopt;
            edSignature = sparkleAttribute(attributes, "edSignature");
            if (!build) {
                build = sparkleAttribute(attributes, "version");
            }
            if (!shortVersion) {
                shortVersion = sparkleAttribute(attributes, "shortVersionString");
            }
        } else if (name == "description") {
            descriptionFormat = sparkleAttribute(attributes, "format");
        }
    }

    void characters(std::string_view text) override { text_ += text; }
    void cdata(std::string_view text) override { text_ += text; }

    void endElement(std::string_view name) override {
        if (depth_ == 3) {
            const auto local = sparkleLocalName(name);
            const std::string_view key = local ? *local : name;
            if (key == "title" && !hasPrefixColon(name)) {
                title = text::trimmed(text_);
            } else if (key == "pubDate") {
                pubDate = text::trimmed(text_);
            } else if (key == "version" && hasPrefixColon(name)) {
                build = text::trimmed(text_);
            } else if (key == "shortVersionString") {
                shortVersion = text::trimmed(text_);
            } else if (key == "minimumSystemVersion") {
                minimumSystemVersion = text::trimmed(text_);
            } else if (key == "description") {
                notesText = text::trimmed(text_);
            }
        }
        --depth_;
    }

private:
    static std::optional<std::string> attribute(const std::vector<XmlAttribute>& attributes, std::string_view name) {
        for (const auto& a : attributes) {
            if (a.name == name) {
                return std::string(a.value);
            }
        }
        return std::nullopt;
    }

    std::optional<std::string_view> sparkleLocalName(std::string_view name) const {
        const auto colon = name.find(':');
        if (colon == std::string_view::npos || !sparklePrefixes_->contains(name.substr(0, colon))) {
            return std::nullopt;
        }
        return name.substr(colon + 1);
    }

    // Of several Sparkle-prefixed attributes with the same local name, the first as written wins.
    std::optional<std::string> sparkleAttribute(const std::vector<XmlAttribute>& attributes,
                                                std::string_view localName) const {
        for (const auto& a : attributes) {
            const auto local = sparkleLocalName(a.name);
            if (local && *local == localName) {
                return std::string(a.value);
            }
        }
        return std::nullopt;
    }

    const Prefixes* sparklePrefixes_;
    int depth_ = 0;
    std::string text_;
};

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isLineSpace(UChar32 c) {
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

std::string trimLineSpace(std::string_view line) {
    const auto* s = reinterpret_cast<const uint8_t*>(line.data());
    const auto length = static_cast<int32_t>(line.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isLineSpace(c)) {
            break;
        }
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !isLineSpace(c)) {
            break;
        }
        end = previous;
    }
    return std::string(line.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

bool equalsAsciiCaseless(std::string_view text, std::string_view lowerPattern) {
    if (text.size() != lowerPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerPattern[i]) {
            return false;
        }
    }
    return true;
}

/// Each piece replaced where it stands, in one pass from the left. Every piece begins with `lead` and holds no
/// other, so no two occurrences overlap; `matches(text at a lead, piece)` compares.
template <std::size_t N, class Matches>
std::string replaceInOnePass(std::string_view text, char lead,
                             const std::array<std::pair<std::string_view, std::string_view>, N>& pieces,
                             Matches matches) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(lead); found != std::string_view::npos; found = text.find(lead, found + 1)) {
        for (const auto& [piece, replacement] : pieces) {
            if (matches(text.substr(found, piece.size()), piece)) {
                out.append(text, at, found - at);
                out += replacement;
                at = found + piece.size();
                break;
            }
        }
    }
    out.append(text, at);
    return out;
}

/// The line-ending tags as line feeds and "<li>" as a bullet, in any letter case, in one pass. None of these
/// tags holds a "<" after its first character, so no two occurrences overlap and one pass finds exactly what
/// one pass per tag would.
std::string replaceBlockTags(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> tags{{{"<br>", "\n"},
                                                                                        {"<br/>", "\n"},
                                                                                        {"<br />", "\n"},
                                                                                        {"</p>", "\n"},
                                                                                        {"</li>", "\n"},
                                                                                        {"</h1>", "\n"},
                                                                                        {"</h2>", "\n"},
                                                                                        {"</h3>", "\n"},
                                                                                        {"<li>", "\u2022 "}}};
    return replaceInOnePass(text, '<', tags, equalsAsciiCaseless);
}

/// The few entities HTML notes use, "&amp;" last in effect: each starts with "&" and ends at its first ";",
/// and what replaces one makes no new one, so one left-to-right pass gives what one pass per entity gave.
std::string decodeEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities{
        {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}}};
    return replaceInOnePass(text, '&', entities, [](std::string_view a, std::string_view b) { return a == b; });
}

/// Removes every "<", one or more characters other than ">", and ">" (the pattern <[^>]+>), leftmost first.
void removeTags(std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    std::size_t open = text.find('<');
    while (open != std::string::npos) {
        if (open + 1 < text.size() && text[open + 1] == '>') {
            open = text.find('<', open + 1);
            continue;
        }
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            break;
        }
        out.append(text, at, open - at);
        at = close + 1;
        open = text.find('<', at);
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

// Worked out once per feed, not per item, so a root with many declarations costs nothing per item.
Prefixes sparklePrefixesOf(const std::map<std::string, std::string>& namespaces) {
    Prefixes prefixes{"sparkle"};
    for (const auto& [prefix, uri] : namespaces) {
        if (uri == AppcastWriter::sparkleNamespace) {
            prefixes.insert(prefix);
        }
    }
    return prefixes;
}

/// The item read by `parser` from `itemText`; nothing when it names no build.
std::optional<ImportedItem> itemFrom(ItemParser&& parser, std::string_view itemText) {
    std::optional<std::string> build = parser.build ? parser.build : parser.shortVersion;
    if (!build) {
        return std::nullopt;
    }
    // The parser is done with: its texts move into the item.

    std::optional<std::string> notes;
    if (parser.notesText) {
        const std::string format = text::lowercased(parser.descriptionFormat.value_or(""));
        notes = format == "plain-text" || format == "markdown" ? std::move(*parser.notesText)
                                                               : AppcastImporter::plainText(*parser.notesText);
    }

    ImportedItem item;
    item.rawXML = itemText;
    item.title = std::move(parser.title);
    item.build = std::move(*build);
    item.shortVersion = std::move(parser.shortVersion);
    item.pubDate = parser.pubDate ? AppcastImporter::parseDate(*parser.pubDate) : std::nullopt;
    item.notes = std::move(notes);
    item.enclosureURL = std::move(parser.enclosureURL);
    item.length = parser.length;
    item.edSignature = std::move(parser.edSignature);
    item.minimumSystemVersion = std::move(parser.minimumSystemVersion);
    return item;
}

/// The name of the wrapper an item is read inside when it is parsed on its own.
constexpr std::string_view wrapperName = "qm-wrap";

std::optional<ImportedItem> readItem(std::string_view itemText, const Prefixes& sparklePrefixes) {
    // The wrapper lets an item be parsed on its own. With namespace processing off, a prefix needs no
    // declaration, so the root's declarations are not repeated on it: a feed with thousands of declarations
    // and thousands of items would otherwise cost their product and hang the import.
    std::string wrapped;
    wrapped.reserve(itemText.size() + 19);
    wrapped.append("<").append(wrapperName).append(">").append(itemText).append("</").append(wrapperName).append(">");

    ItemParser parser(sparklePrefixes);
    if (XmlEventParser::parse(wrapped, parser, "UTF-8")) {
        return std::nullopt;
    }
    return itemFrom(std::move(parser), itemText);
}

/// The whole-feed pass, which also reads every <item> element as it goes by, with where it lies in the
/// feed's bytes. An item read this way gives exactly what reading its text on its own inside the wrapper
/// gives, as long as that text is the same bytes: the events inside an element don't depend on what is
/// around it once the whole feed is well-formed, there being no document type to define entities.
class FeedParser final : public XmlEventHandler {
public:
    struct Item {
        std::size_t begin = 0;
        std::size_t end = 0;
        ItemParser parser;
    };

    explicit FeedParser(bool readItems) : readItems_(readItems) {}

    RootParser root;
    Prefixes sparklePrefixes;
    // A deque keeps each parser where it is, which refers to the prefixes above.
    std::deque<Item> items;

    void startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
        const bool first = !root.rootName;
        root.startElement(name, attributes);
        if (first) {
            sparklePrefixes = sparklePrefixesOf(root.namespaces);
        }
        if (depth_ > 0) {
            ++depth_;
            items.back().parser.startElement(name, attributes);
        } else if (readItems_ && name == "item") {
            items.push_back(Item{currentEventBytes().first, 0, ItemParser(sparklePrefixes)});
            items.back().parser.startElement(wrapperName, {});
            items.back().parser.startElement(name, attributes);
            depth_ = 1;
        }
    }

    void characters(std::string_view text) override {
        root.characters(text);
        if (depth_ > 0) {
            items.back().parser.characters(text);
        }
    }

    void cdata(std::string_view text) override {
        root.cdata(text);
        if (depth_ > 0) {
            items.back().parser.cdata(text);
        }
    }

    void endElement(std::string_view name) override {
        if (depth_ > 0) {
            items.back().parser.endElement(name);
            if (--depth_ == 0) {
                items.back().parser.endElement(wrapperName);
                const auto [offset, length] = currentEventBytes();
                items.back().end = offset + length;
            }
        }
        root.endElement(name);
    }

private:
    bool readItems_;
    int depth_ = 0;
};

/// Whether expat reads these bytes, with no encoding given, as UTF-8: no byte is NUL (as UTF-16 text would
/// have), and the XML declaration names no encoding or UTF-8.
bool readsAsUtf8(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) {
        return false;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const auto encoding = declaredEncoding(bytes);
    return !encoding || equalsAsciiCaseless(*encoding, "utf-8");
}

} // namespace

AppcastImporter::Parsed AppcastImporter::parse(const Bytes& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes AppcastImporter::readFeedFile(const std::filesystem::path& file) {
    files::BoundedRead found = files::readRegularFile(file, maximumFeedSize);
    switch (found.outcome) {
    case files::BoundedRead::Outcome::read:
        return Bytes(found.contents.begin(), found.contents.end());
    case files::BoundedRead::Outcome::tooLarge:
        throw AppcastImportError::tooLarge();
    case files::BoundedRead::Outcome::notARegularFile:
    case files::BoundedRead::Outcome::unreadable:
        break;
    }
    throw FileError(text::sentence("Quillmark couldn't read \u201c{}\u201d.", file.filename().string()));
}

AppcastImporter::Parsed AppcastImporter::parse(std::string_view bytes) {
    if (bytes.size() > maximumFeedSize) {
        throw AppcastImportError::tooLarge();
    }
    // Text that isn't UTF-8 reads in its declared single-byte encoding, else as ISO Latin-1, so "not text"
    // never arises from here. UTF-8 is read where it is, without a copy.
    std::string converted;
    std::string_view decoded = bytes;
    if (!text::isValidUtf8(bytes)) {
        converted = singleByteToUtf8(bytes);
        decoded = converted;
    }
    if (declaresDoctypeOrEntity(decoded)) {
        throw AppcastImportError::doctype();
    }

    // Feeds read as UTF-8 where they are (nearly all) are read in one pass that also reads the items; any
    // other is read twice: once whole, then item by item from its text converted to UTF-8.
    const bool inOnePass = converted.empty() && readsAsUtf8(bytes);
    FeedParser feed(inOnePass);
    if (const auto failure = XmlEventParser::parse(bytes, feed)) {
        if (failure->kind == XmlParseFailure::Kind::declaresDoctype) {
            throw AppcastImportError::doctype();
        }
        throw AppcastImportError::malformed(failure->reason);
    }
    const RootParser& root = feed.root;
    if (!root.rootName || *root.rootName != "rss") {
        throw AppcastImportError::notAFeed();
    }

    Parsed parsed;
    parsed.channelTitle = root.channelTitle;
    parsed.namespaces = root.namespaces;
    const Prefixes sparklePrefixes = sparklePrefixesOf(parsed.namespaces);
    const auto spans = itemSpans(decoded);
    parsed.items.reserve(spans.size());
    // The items are cut from the text, as for any feed; one the pass read from exactly the same bytes is taken
    // from there. Both lists are in the order of the items' first bytes.
    auto read = feed.items.begin();
    for (const auto itemText : spans) {
        const auto begin = static_cast<std::size_t>(itemText.data() - decoded.data());
        while (inOnePass && read != feed.items.end() && read->begin < begin) {
            ++read;
        }
        std::optional<ImportedItem> item;
        if (inOnePass && read != feed.items.end() && read->begin == begin && read->end == begin + itemText.size()) {
            item = itemFrom(std::move(read->parser), itemText);
        } else {
            item = readItem(itemText, sparklePrefixes);
        }
        if (item) {
            parsed.items.push_back(std::move(*item));
        }
    }
    return parsed;
}

ImportedFeed AppcastImporter::importedFeed(const Bytes& bytes, std::optional<std::string> sourceURL,
                                           Timestamp importedAt) {
    Parsed parsed = parse(bytes);
    ImportedFeed feed;
    feed.schemaVersion = 1;
    feed.sourceURL = std::move(sourceURL);
    feed.importedAt = importedAt;
    feed.channelTitle = std::move(parsed.channelTitle);
    feed.namespaces = std::move(parsed.namespaces);
    feed.items = std::move(parsed.items);
    return feed;
}

std::vector<std::string> AppcastImporter::splitItems(std::string_view text) {
    const auto spans = itemSpans(text);
    return {spans.begin(), spans.end()};
}

std::vector<std::string_view> AppcastImporter::itemSpans(std::string_view text) {
    // Every marker looked for starts with "<", so the scan jumps from one "<" to the next.
    const auto nextTag = [&](std::size_t from) { return std::min(text.find('<', from), text.size()); };
    std::vector<std::string_view> items;
    const std::size_t n = text.size();
    std::size_t i = nextTag(0);
    while (i < n) {
        if (startsWithAt(text, i, "<!--")) {
            i = nextTag(skipPast(text, i + 4, "-->"));
        } else if (startsWithAt(text, i, "<![CDATA[")) {
            i = nextTag(skipPast(text, i + 9, "]]>"));
        } else if (startsWithAt(text, i, "<item") && i + 5 < n &&
                   std::string_view("\t\n\r />").find(text[i + 5]) != std::string_view::npos) {
            const std::size_t close = text.find('>', i + 5);
            if (close == std::string_view::npos) {
                return items;
            }
            if (text[close - 1] == '/') {
                items.emplace_back(text.substr(i, close + 1 - i));
                i = nextTag(close + 1);
                continue;
            }
            std::size_t d = nextTag(close);
            bool closed = false;
            while (d < n) {
                if (startsWithAt(text, d, "<!--")) {
                    d = nextTag(skipPast(text, d + 4, "-->"));
                } else if (startsWithAt(text, d, "<![CDATA[")) {
                    d = nextTag(skipPast(text, d + 9, "]]>"));
                } else if (startsWithAt(text, d, "</item>")) {
                    items.emplace_back(text.substr(i, d + 7 - i));
                    i = nextTag(d + 7);
                    closed = true;
                    break;
                } else {
                    d = nextTag(d + 1);
                }
            }
            if (!closed) {
                return items;
            }
        } else {
            i = nextTag(i + 1);
        }
    }
    return items;
}

std::optional<ImportedItem> AppcastImporter::parseItem(const std::string& itemText,
                                                       const std::map<std::string, std::string>& namespaces) {
    return readItem(itemText, sparklePrefixesOf(namespaces));
}

std::string AppcastImporter::plainText(std::string_view html) {
    // Three passes: block tags, any other tag, entities. The tags are ASCII, matched in any letter case.
    std::string text = replaceBlockTags(html);
    removeTags(text);
    text = decodeEntities(text);

    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    int32_t i = 0;
    auto takeLine = [&](int32_t end) {
        std::string line = trimLineSpace(std::string_view(text).substr(static_cast<std::size_t>(lineStart),
                                                                       static_cast<std::size_t>(end - lineStart)));
        if (!line.empty()) {
            if (!out.empty()) {
                out += '\n';
            }
            out += line;
        }
    };
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (isLineBreak(c)) {
            takeLine(start);
            lineStart = i;
        }
    }
    takeLine(length);
    return out;
}

std::optional<Timestamp> AppcastImporter::parseDate(std::string_view text) {
    // A formatter is costly to make and not safe to share, so each thread keeps its own set.
    thread_local const std::array<DatePattern, 6> patterns{
        DatePattern("EEE, dd MMM yyyy HH:mm:ss Z"), DatePattern("EEE, d MMM yyyy HH:mm:ss Z"),
        DatePattern("dd MMM yyyy HH:mm:ss Z"),      DatePattern("EEE, dd MMM yyyy HH:mm:ss zzz"),
        DatePattern("EEE, d MMM yyyy HH:mm Z"),     DatePattern("yyyy-MM-dd'T'HH:mm:ssZ")};
    const std::string trimmed = text::trimmed(text);
    if (auto date = FeedDate::parseCommon(trimmed)) {
        return date;
    }
    for (const auto& pattern : patterns) {
        if (auto date = pattern.parseWhole(trimmed)) {
            return date;
        }
    }
    return std::nullopt;
}

} // namespace qm
