#pragma once

#include "Platform/Plist/PlistNode.hpp"
#include "ProjectIntegration/PBXProjError.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

/// An Xcode project file (project.pbxproj) read into its object table, with the questions the rest of the program
/// asks of it. It never changes anything and keeps the parsed text beside the table, so editors can work on the
/// same text. Every question is lenient: a missing object or an attribute of the wrong type gives an empty or
/// absent answer, never an error. A cheap, immutable value: copies share the parsed table.
class PBXProj final {
public:
    using Object = PlistNodeDict;
    /// Child object ID to the ID of the group that lists it.
    using GroupParents = std::unordered_map<std::string, std::string>;

    struct Target {
        std::string id;
        std::string name;
        std::optional<std::string> productName;
        std::optional<std::string> productType;
        std::optional<std::string> buildConfigurationListID;
        std::vector<std::string> buildPhaseIDs;
        std::vector<std::string> packageProductDependencyIDs;
        std::vector<std::string> synchronizedGroupIDs;
        bool isNative = false;

        bool operator==(const Target&) const = default;
    };

    struct BuildConfiguration {
        std::string id;
        std::string name;
        PlistNodeDict buildSettings;
        std::optional<std::string> baseConfigurationReferenceID;
        std::optional<std::string> baseConfigurationAnchorID;
        std::optional<std::string> baseConfigurationRelativePath;

        /// A text setting as it is, a list of texts joined with single spaces; absent otherwise.
        std::optional<std::string> stringSetting(std::string_view name) const;
    };

    struct RemotePackage {
        std::string id;
        std::string repositoryURL;
        std::optional<std::string> requirementKind;
        std::optional<std::string> minimumVersion;

        bool operator==(const RemotePackage&) const = default;
    };

    struct ProductDependency {
        std::string id;
        std::string productName;
        std::optional<std::string> packageID;

        bool operator==(const ProductDependency&) const = default;
    };

    /// Reads the file as UTF-8 and parses it. Throws PBXProjError (unreadable or malformed).
    static PBXProj load(const std::filesystem::path& file);
    /// Parses project-file text in any property-list form. Throws PBXProjError (unreadable or malformed).
    static PBXProj parse(std::string text);

    const std::string& text() const { return data_->text; }
    const PlistNodeDict& objects() const { return *data_->objects; }
    const std::string& rootObjectID() const { return data_->rootObjectID; }

    /// The root object; an empty dictionary when the root ID names no object.
    const Object& rootObject() const;
    const Object* object(std::string_view id) const;
    /// The value when it is a list of texts only, else empty.
    static std::vector<std::string> stringArray(const PlistNode* value);

    std::optional<std::string> objectVersion() const;
    std::optional<std::string> mainGroupID() const;
    bool usesSynchronizedGroups() const;

    std::vector<Target> targets() const;
    /// Native targets whose product type is an application, in the root's order.
    std::vector<Target> appTargets() const;
    /// The first target with exactly this name.
    std::optional<Target> target(std::string_view name) const;
    std::vector<RemotePackage> remotePackages() const;
    std::vector<ProductDependency> productDependencies(const Target& target) const;
    std::vector<BuildConfiguration> buildConfigurations(const std::optional<std::string>& listID) const;
    std::vector<BuildConfiguration> buildConfigurations(const Target& target) const;
    std::vector<BuildConfiguration> projectBuildConfigurations() const;
    /// IDs of file references whose path ends with the suffix, in the file's order.
    std::vector<std::string> fileReferences(std::string_view suffix) const;
    /// Built from groups, variant groups and version groups in the file's order; a child listed twice keeps the
    /// last group that lists it.
    GroupParents groupParents() const;
    /// (object ID, path) of each synchronized folder of the target that exists and has a path.
    std::vector<std::pair<std::string, std::string>> synchronizedFolderPaths(const Target& target) const;
    /// The first of the target's build phases of this kind (for example "PBXSourcesBuildPhase").
    std::optional<std::string> buildPhaseID(const Target& target, std::string_view kind) const;
    std::vector<std::string> buildPhaseFiles(std::string_view phaseID) const;
    std::vector<std::string> sourceFileReferenceIDs(std::string_view phaseID) const;
    /// Where the object lives on disk, walking its group chain up from `base`; absent for build-product,
    /// SDK and other non-folder source trees. A chain that loops stops at the first group seen twice.
    std::optional<std::filesystem::path> fileURL(std::string_view id, const std::filesystem::path& base,
                                                 const GroupParents* parents = nullptr) const;

    /// The attribute when it is text.
    static std::optional<std::string> textAttribute(const Object& object, std::string_view key);

private:
    struct Data {
        std::string text;
        PlistNode document;
        const PlistNodeDict* objects = nullptr;
        std::string rootObjectID;
        std::unordered_map<std::string_view, const Object*> index;
    };
    explicit PBXProj(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;
};

} // namespace qm
