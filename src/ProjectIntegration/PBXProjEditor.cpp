/*
 * Edits a project file as a list of text lines instead of writing it out anew from a parsed tree,
 * so untouched lines keep their exact form. An edit finds the object's lines by ID and
 * indentation, lists the entries one level deeper, then replaces or inserts whole lines; text()
 * joins them again. This rests on the tab layout Xcode writes: objects at two tabs, their
 * attributes at three, nested values at four. Ranges are plain line indices that go stale once
 * lines are added or removed, so each edit looks them up afresh and makes a single change. Errors
 * are thrown before anything is altered.
 */
#include "ProjectIntegration/PBXProjEditor.hpp"

#include "Platform/Crypto/Random.hpp"

namespace qm {
namespace {

using Lines = std::vector<std::string>;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

/// Starts with exactly `depth` tabs.
bool atDepth(std::string_view line, std::size_t depth) {
    if (line.size() < depth)
        return false;
    for (std::size_t i = 0; i < depth; ++i)
        if (line[i] != '\t')
            return false;
    // A further tab means a deeper level: a line with three tabs is not at depth two. Without this
    // test, nested values would pass for attributes of the outer block.
    return line.size() == depth || line[depth] != '\t';
}

std::string tabs(std::size_t n) {
    return std::string(n, '\t');
}

/// A key as written, without its quotes and escapes.
std::string unquotedKey(std::string_view key) {
    // Keys are compared in plain form, so a written "ARCHS[sdk=macosx*]" in quotes has to match
    // the same key without them. A key that isn't quoted is returned unchanged.
    if (key.size() < 2 || key.front() != '"' || key.back() != '"')
        return std::string(key);
    std::string inner(key.substr(1, key.size() - 2));
    std::string step;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // The first pass undoes only escaped quotes, and the second halves doubled backslashes. So
        // a\\\"b becomes a\\"b and then a\"b.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
            step += '"';
            ++i;
        } else {
            step += inner[i];
        }
    }
    std::string out;
    for (std::size_t i = 0; i < step.size(); ++i) {
        if (step[i] == '\\' && i + 1 < step.size() && step[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            out += step[i];
        }
    }
    return out;
}

// The indentation fits an entry of buildSettings. A text takes one line; a list with the one item
// -ObjC takes three: the opening, the quoted item with a comma, and the closing. setBuildSetting
// compares these lines with the existing ones, so the format has to match the file's exactly.
Lines settingLines(std::string_view key, const PBXValue& value) {
    const std::string quotedKey = PBXProjEditor::quote(key);
    if (const auto* text = std::get_if<std::string>(&value.value))
        return {tabs(4) + quotedKey + " = " + PBXProjEditor::quote(*text) + ";"};
    Lines out{tabs(4) + quotedKey + " = ("};
    for (const auto& item : std::get<std::vector<std::string>>(value.value))
        out.push_back(tabs(5) + PBXProjEditor::quote(item) + ",");
    out.push_back(tabs(4) + ");");
    return out;
}

} // namespace

PBXProjEditor::EditError::EditError(Kind kind, std::string id, std::string message)
    : Error(std::move(message)), kind_(kind), id_(std::move(id)) {}

PBXProjEditor::EditError PBXProjEditor::EditError::noObject(std::string id) {
    // The message is built first because id is moved from in the next statement.
    std::string message = "The project file has no object " + id + ".";
    return EditError(Kind::noObject, std::move(id), std::move(message));
}

// setNestedValue throws this too, when the dictionary it was asked for isn't found.
PBXProjEditor::EditError PBXProjEditor::EditError::noBuildSettings(std::string id) {
    std::string message = "Configuration " + id + " has no build settings.";
    return EditError(Kind::noBuildSettings, std::move(id), std::move(message));
}

// An object on one line has no inner lines between which an attribute could be placed.
PBXProjEditor::EditError PBXProjEditor::EditError::singleLineObject(std::string id) {
    std::string message = "Object " + id + " can't take that edit.";
    return EditError(Kind::singleLineObject, std::move(id), std::move(message));
}

PBXProjEditor::EditError PBXProjEditor::EditError::noSection() {
    return EditError(Kind::noSection, {}, "The project file has no objects section.");
}

// Splits at line feeds, and text() reverses it exactly. "a\nb\n" first gives "a", "b" and an empty
// line; the empty one is dropped and remembered as trailingNewline. Empty text becomes one empty
// line and comes back empty.
PBXProjEditor::PBXProjEditor(std::string_view text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    if (!text.empty() && text.back() == '\n') {
        trailingNewline = true;
        lines.pop_back();
    }
}

std::string PBXProjEditor::text() const {
    std::string out;
    std::size_t size = 0;
    // One extra byte per line covers its line feed, so the string doesn't have to grow while it is
    // joined.
    for (const auto& line : lines)
        size += line.size() + 1;
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    if (trailingNewline)
        out += '\n';
    return out;
}

// Twelve random bytes become 24 upper-case hex digits, the form of Xcode's own IDs; the byte 0xAF
// gives "AF". The ID isn't reserved: it is only known to be taken once the caller has inserted
// something that contains it.
std::string PBXProjEditor::newObjectID() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string current = text();
    while (true) {
        const Bytes random = randomBytes(12);
        std::string id;
        id.reserve(24);
        for (std::uint8_t byte : random) {
            id += digits[byte >> 4];
            id += digits[byte & 0x0F];
        }
        // Searching the whole text also avoids IDs that are merely mentioned, such as references
        // to objects that no longer exist.
        if (current.find(id) == std::string::npos)
            return id;
    }
}

std::optional<PBXProjEditor::Range> PBXProjEditor::objectRange(std::string_view id) const {
    // The space after the ID keeps a shorter ID from matching a longer one that begins with it.
    // The two tabs leave out mentions of the ID in lists, which are indented further.
    const std::string prefix = tabs(2) + std::string(id) + " ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.starts_with(prefix) || line.find(" = {") == std::string::npos)
            continue;
        // Objects written on one line, as build files usually are, give a range whose first and
        // last are equal; requireMultiLineObject tests for that.
        if (endsWith(line, "};"))
            return Range{i, i};
        for (std::size_t j = i; j < lines.size(); ++j)
            if (lines[j] == "\t\t};")
                return Range{i, j};
        return std::nullopt;
    }
    return std::nullopt;
}

bool PBXProjEditor::hasObject(std::string_view id) const {
    return objectRange(id).has_value();
}

// Lists the block's direct entries in file order, leaving out its first and last lines. A
// single-line block therefore has none. Depth is 3 for an object's attributes and 4 for a
// dictionary inside it.
std::vector<PBXProjEditor::Entry> PBXProjEditor::entries(Range block, std::size_t depth) const {
    std::vector<Entry> out;
    const std::string indentation = tabs(depth);
    std::size_t i = block.first + 1;
    while (i < block.last && i < lines.size()) {
        const std::string& line = lines[i];
        if (!atDepth(line, depth)) {
            ++i;
            continue;
        }
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos) {
            ++i;
            continue;
        }
        // The key is the text between the indentation and the first " = ". The entry starts as a
        // single line and grows below if it opens a list or dictionary.
        Entry entry{unquotedKey(std::string_view(line).substr(depth, equals - depth)), i, i};
        std::string closing;
        if (endsWith(line, " = ("))
            closing = indentation + ");";
        else if (endsWith(line, " = {"))
            closing = indentation + "};";
        if (!closing.empty()) {
            // The closing line has the same indentation as the opening one, so inner closings
            // don't match. If none follows, last stays equal to first, which dictionaryRange and
            // appendToList test for.
            for (std::size_t j = i; j < lines.size(); ++j) {
                if (lines[j] == closing) {
                    entry.last = j;
                    break;
                }
            }
        }
        // Continues behind the whole entry, so the lines of a list or dictionary aren't looked at
        // again.
        i = entry.last + 1;
        out.push_back(std::move(entry));
    }
    return out;
}

// Only the object's own attributes are searched. The range includes the opening and closing lines,
// so it can be passed to entries at depth 4, and inserting at its last puts a line just before the
// closing.
std::optional<PBXProjEditor::Range> PBXProjEditor::dictionaryRange(std::string_view key, Range object) const {
    for (const auto& entry : entries(object, 3)) {
        // A dictionary whose closing line is missing, or found only in a later object, is not one to edit inside.
        if (entry.key == key && endsWith(lines[entry.first], " = {") && entry.last > entry.first &&
            entry.last < object.last)
            return Range{entry.first, entry.last};
    }
    return std::nullopt;
}

PBXProjEditor::Range PBXProjEditor::requireObject(std::string_view id) const {
    auto range = objectRange(id);
    if (!range)
        throw EditError::noObject(std::string(id));
    return *range;
}

PBXProjEditor::Range PBXProjEditor::requireMultiLineObject(std::string_view id) const {
    const Range range = requireObject(id);
    if (range.first == range.last)
        throw EditError::singleLineObject(std::string(id));
    return range;
}

// Both ends are included, hence the + 1: first 5 and last 7 remove three lines. An empty list of
// new lines only deletes.
void PBXProjEditor::replaceLines(std::size_t first, std::size_t last, const Lines& with) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), with.begin(), with.end());
}

// The new lines go before the line now at this index; an index equal to the number of lines
// appends.
void PBXProjEditor::insertLines(std::size_t at, const Lines& with) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
}

// An existing key is replaced across all its lines, so a list can become a single text and the
// other way round. A new key is placed in alphabetical order.
void PBXProjEditor::setBuildSetting(std::string_view configurationID, std::string_view key, const PBXValue& value) {
    const Range object = requireObject(configurationID);
    const auto settings = dictionaryRange("buildSettings", object);
    if (!settings)
        throw EditError::noBuildSettings(std::string(configurationID));
    const Lines wanted = settingLines(key, value);
    const auto found = entries(*settings, 4);
    for (const auto& entry : found) {
        if (entry.key != key)
            continue;
        const Lines current(lines.begin() + static_cast<std::ptrdiff_t>(entry.first),
                            lines.begin() + static_cast<std::ptrdiff_t>(entry.last) + 1);
        if (current != wanted)
            replaceLines(entry.first, entry.last, wanted);
        return;
    }
    for (const auto& entry : found) {
        // Keys compare byte by byte. With GENERATE_INFOPLIST_FILE and PRODUCT_NAME present,
        // INFOPLIST_FILE goes before PRODUCT_NAME. In an unsorted block the new key still goes
        // before the first greater one, and nothing is reordered.
        if (entry.key > key) {
            insertLines(entry.first, wanted);
            return;
        }
    }
    insertLines(settings->last, wanted);
}

// A key that isn't there is no error, but a missing object or missing buildSettings is. Removing
// the entry's full range takes a multi-line list away whole.
void PBXProjEditor::removeBuildSetting(std::string_view configurationID, std::string_view key) {
    const Range object = requireObject(configurationID);
    const auto settings = dictionaryRange("buildSettings", object);
    if (!settings)
        throw EditError::noBuildSettings(std::string(configurationID));
    for (const auto& entry : entries(*settings, 4)) {
        if (entry.key == key) {
            replaceLines(entry.first, entry.last, {});
            return;
        }
    }
}

void PBXProjEditor::setAttribute(std::string_view id, std::string_view key, std::string_view value,
                                 const std::optional<std::string>& comment) {
    const Range object = requireMultiLineObject(id);
    std::string line = tabs(3) + quote(key) + " = " + quote(value);
    // The comment is written as given, so it must not contain the characters that close a comment.
    if (comment)
        line += " /* " + *comment + " */";
    line += ";";
    const auto found = entries(object, 3);
    for (const auto& entry : found) {
        if (entry.key == key) {
            replaceLines(entry.first, entry.last, {line});
            return;
        }
    }
    for (const auto& entry : found) {
        // Xcode writes isa first, whatever the order of the rest. Without this exception, adding
        // fileRef would place it above isa, since "isa" sorts after "fileRef".
        if (entry.key != "isa" && entry.key > key) {
            insertLines(entry.first, {line});
            return;
        }
    }
    insertLines(object.last, {line});
}

// Works like setBuildSetting for a dictionary of any name, such as the requirement of a package
// reference, but writes only single texts.
void PBXProjEditor::setNestedValue(std::string_view id, std::string_view dictionaryKey, std::string_view key,
                                   std::string_view value) {
    const Range object = requireObject(id);
    const auto dictionary = dictionaryRange(dictionaryKey, object);
    if (!dictionary)
        throw EditError::noBuildSettings(std::string(id));
    const std::string line = tabs(4) + quote(key) + " = " + quote(value) + ";";
    const auto found = entries(*dictionary, 4);
    for (const auto& entry : found) {
        if (entry.key == key) {
            replaceLines(entry.first, entry.last, {line});
            return;
        }
    }
    for (const auto& entry : found) {
        if (entry.key > key) {
            insertLines(entry.first, {line});
            return;
        }
    }
    insertLines(dictionary->last, {line});
}

// The item isn't quoted, so the caller can pass an ID followed by its comment and must quote
// anything else that needs it. An item already in the list is added again.
void PBXProjEditor::appendToList(std::string_view id, std::string_view listKey, std::string_view item) {
    const Range object = requireMultiLineObject(id);
    const Lines newList{tabs(3) + std::string(listKey) + " = (", tabs(4) + std::string(item) + ",", tabs(3) + ");"};
    const auto found = entries(object, 3);
    for (const auto& entry : found) {
        if (entry.key != listKey)
            continue;
        // This refers to an element of lines, so it must not be read after the insertion or
        // replacement below.
        const std::string& first = lines[entry.first];
        if (endsWith(first, " = (")) {
            // Without its own closing line the list's end is unknown: leave it rather than write into another object.
            if (entry.last > entry.first && entry.last < object.last)
                insertLines(entry.last, {tabs(4) + std::string(item) + ","});
        } else if (endsWith(first, "= ();")) {
            // An empty list on one line has no place for an item, so it is rewritten as the
            // three-line form with the item inside.
            replaceLines(entry.first, entry.last, newList);
        }
        return;
    }
    for (const auto& entry : found) {
        if (entry.key != "isa" && entry.key > listKey) {
            insertLines(entry.first, newList);
            return;
        }
    }
    insertLines(object.last, newList);
}

// The lines must come complete, with their indentation. They go into the section for isa, ordered
// by ID; if there is no such section, one is made in alphabetical order among the others.
void PBXProjEditor::insertObject(const Lines& objectLines, std::string_view id, std::string_view isa) {
    const std::string begin = "/* Begin " + std::string(isa) + " section */";
    const std::string end = "/* End " + std::string(isa) + " section */";
    for (std::size_t b = 0; b < lines.size(); ++b) {
        if (lines[b] != begin)
            continue;
        std::optional<std::size_t> e;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (lines[j] == end) {
                e = j;
                break;
            }
        }
        // A section that never ends (or ends before it begins) can't take an object safely.
        if (!e || *e < b)
            throw EditError::noSection();
        for (std::size_t j = b + 1; j < *e; ++j) {
            const std::string& line = lines[j];
            // What remains are the lines that open an object; deeper lines and closings are passed
            // over.
            if (!atDepth(line, 2) || line == "\t\t};")
                continue;
            // The ID runs from behind the two tabs to the next space, so a line with AB12, a
            // comment and " = {" gives "AB12".
            const std::size_t space = line.find(' ', 2);
            const std::string_view lineID = std::string_view(line).substr(2, space == std::string::npos ? std::string::npos : space - 2);
            if (lineID > id) {
                insertLines(j, objectLines);
                return;
            }
        }
        // No ID in the section is greater, so the object goes last, just before the end marker.
        insertLines(*e, objectLines);
        return;
    }

    static constexpr std::string_view beginPrefix = "/* Begin ";
    static constexpr std::string_view endPrefix = "/* End ";
    static constexpr std::string_view sectionSuffix = " section */";
    auto isMarker = [](const std::string& line, std::string_view prefix) {
        // The length test keeps prefix and suffix from overlapping, so the subtraction that cuts
        // out the name below can't wrap around. For a PBXGroup begin marker it is 28 - 9 - 11 = 8
        // characters.
        return line.size() >= prefix.size() + sectionSuffix.size() && line.starts_with(prefix) &&
               line.ends_with(sectionSuffix);
    };
    Lines section{begin};
    section.insert(section.end(), objectLines.begin(), objectLines.end());
    section.push_back(end);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        if (!isMarker(lines[j], beginPrefix))
            continue;
        const std::string_view name = std::string_view(lines[j]).substr(
            beginPrefix.size(), lines[j].size() - beginPrefix.size() - sectionSuffix.size());
        if (name > isa) {
            // The empty line separates the new section from the one it is put in front of; the
            // case below needs it on the other side.
            section.emplace_back();
            insertLines(j, section);
            return;
        }
    }
    // Reached when no section name sorts after isa. Searching from the end finds the last section,
    // and the new one follows it.
    for (std::size_t j = lines.size(); j-- > 0;) {
        if (isMarker(lines[j], endPrefix)) {
            section.insert(section.begin(), std::string());
            insertLines(j + 1, section);
            return;
        }
    }
    throw EditError::noSection();
}

// Only letters, digits and $ . / _ may stand without quotes: com.example.app stays bare, while
// -ObjC is quoted for its hyphen. Empty text needs quotes to be a value at all, and "//" would
// otherwise start a comment.
std::string PBXProjEditor::quote(std::string_view text) {
    if (text.empty())
        return "\"\"";
    bool bare = text.find("//") == std::string_view::npos && text.find("___") == std::string_view::npos;
    for (char c : text) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
                          c == '.' || c == '/' || c == '_';
        if (!safe) {
            bare = false;
            break;
        }
    }
    if (bare)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // Each character is escaped once in a single pass, so added backslashes aren't doubled
        // again. Writing a line feed as \n also keeps every value on one line, which the
        // line-based search depends on.
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace qm
