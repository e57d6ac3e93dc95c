#pragma once

#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/PBXValue.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Edits the text of a project.pbxproj in place, line by line, so that every line it does not touch stays
/// exactly as Xcode wrote it. It never parses the file into a tree: objects, sections and attribute blocks are
/// found by their tab indentation and the line forms Xcode writes. A plain value; a failed edit changes nothing.
class PBXProjEditor final {
public:
    /// Why an edit could not be made; what() is the sentence shown.
    class EditError final : public Error {
    public:
        enum class Kind { noObject, noBuildSettings, singleLineObject, noSection };

        static EditError noObject(std::string id);
        static EditError noBuildSettings(std::string id);
        static EditError singleLineObject(std::string id);
        static EditError noSection();

        Kind kind() const { return kind_; }
        const std::string& objectID() const { return id_; }
        bool operator==(const EditError& other) const { return kind_ == other.kind_ && id_ == other.id_; }

    private:
        EditError(Kind kind, std::string id, std::string message);
        Kind kind_;
        std::string id_;
    };

    /// The text cut at every line feed (carriage returns stay on their line); a final line feed is remembered.
    explicit PBXProjEditor(std::string_view text);

    std::vector<std::string> lines;
    bool trailingNewline = false;

    /// Exactly the text the editor was made from, as long as nothing was edited.
    std::string text() const;
    /// 24 random upper-case hexadecimal digits that occur nowhere in the current text.
    std::string newObjectID() const;
    bool hasObject(std::string_view id) const;

    void setBuildSetting(std::string_view configurationID, std::string_view key, const PBXValue& value);
    void removeBuildSetting(std::string_view configurationID, std::string_view key);
    void setAttribute(std::string_view id, std::string_view key, std::string_view value,
                      const std::optional<std::string>& comment = std::nullopt);
    void setNestedValue(std::string_view id, std::string_view dictionaryKey, std::string_view key,
                        std::string_view value);
    /// Adds the item (written as given) as the last item of the object's list, making the list when missing.
    void appendToList(std::string_view id, std::string_view listKey, std::string_view item);
    /// Inserts an object's complete lines into its isa's section, in ID order; makes the section when missing.
    void insertObject(const std::vector<std::string>& objectLines, std::string_view id, std::string_view isa);

    /// The text as written in the file: bare when safe, else quoted with \\ \" \t \n escaped.
    static std::string quote(std::string_view text);

    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    struct Entry {
        std::string key;
        std::size_t first = 0;
        std::size_t last = 0;
    };

    std::optional<Range> objectRange(std::string_view id) const;
    /// The entries of the block whose first and last lines are given, at `depth` tabs.
    std::vector<Entry> entries(Range block, std::size_t depth) const;
    std::optional<Range> dictionaryRange(std::string_view key, Range object) const;

private:
    Range requireObject(std::string_view id) const;
    Range requireMultiLineObject(std::string_view id) const;
    void replaceLines(std::size_t first, std::size_t last, const std::vector<std::string>& with);
    void insertLines(std::size_t at, const std::vector<std::string>& with);
};

} // namespace qm
