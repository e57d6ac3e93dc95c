/*
 * Turns a property-list project file into an ID-to-object table and answers questions by following
 * IDs through it. Data flows one way: load reads the bytes and checks their encoding, parse checks
 * the shape and builds the shared table, and the const queries only look things up. Most queries
 * start at the root object or at an ID the caller got from an earlier answer, for instance from a
 * target to its build phases, their build files and at last the file references. Faults are thrown
 * while loading; after that, IDs that lead nowhere are skipped.
 */
#include "ProjectIntegration/PBXProj.hpp"

#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"

#include <unicode/utf8.h>

#include <unordered_set>

namespace qm {
namespace {

// rootObject returns a reference, so its fallback has to outlive the call; a local dictionary
// would dangle.
const PlistNodeDict emptyObject;

bool isValidUtf8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT moves i past one code point and sets c negative for an ill-formed sequence.
        // Empty text never enters the loop and counts as valid.
        if (c < 0)
            return false;
    }
    return true;
}

// Null stands both for a missing key and for a value that isn't a dictionary, so callers need one
// test.
const PlistNodeDict* dictAttribute(const PBXProj::Object& object, std::string_view key) {
    const PlistNode* value = object.find(key);
    return value == nullptr ? nullptr : value->dict();
}

} // namespace

// A missing key and a non-text value both come back absent. Comparing the result with a literal,
// as the isa tests below do, is therefore simply false in either case.
std::optional<std::string> PBXProj::textAttribute(const Object& object, std::string_view key) {
    const PlistNode* value = object.find(key);
    if (value == nullptr || value->string() == nullptr)
        return std::nullopt;
    return *value->string();
}

// One item that isn't text empties the whole answer instead of being dropped, so a caller never
// works on part of a list. An empty result can thus mean no list, an empty list or a mixed one.
std::vector<std::string> PBXProj::stringArray(const PlistNode* value) {
    std::vector<std::string> out;
    if (value == nullptr || value->array() == nullptr)
        return out;
    out.reserve(value->array()->size());
    for (const auto& item : *value->array()) {
        if (item.string() == nullptr)
            return {};
        out.push_back(*item.string());
    }
    return out;
}

// For example, the list ("$(inherited)", "-ObjC") gives "$(inherited) -ObjC".
std::optional<std::string> PBXProj::BuildConfiguration::stringSetting(std::string_view name) const {
    const PlistNode* value = buildSettings.find(name);
    if (value == nullptr)
        return std::nullopt;
    if (value->string() != nullptr)
        return *value->string();
    if (value->array() == nullptr)
        return std::nullopt;
    const auto parts = stringArray(value);
    // stringArray gives an empty result for an empty list and for one with a non-text item.
    // Looking at the array again separates them: an empty list yields a present, empty string, a
    // mixed one yields nothing.
    if (parts.empty() && !value->array()->empty())
        return std::nullopt;
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty())
            joined += ' ';
        joined += part;
    }
    return joined;
}

// Failures to read, to open or to decode all leave here as PBXProjError, so callers need not
// handle ProjectFileError as well.
PBXProj PBXProj::load(const std::filesystem::path& file) {
    std::optional<std::string> read;
    try {
        read = projectfile::read(file, projectfile::Kind::project);
    } catch (const ProjectFileError& refused) {
        throw PBXProjError::unreadable(refused.what());
    }
    const std::string name = file.filename().string();
    if (!read)
        throw PBXProjError::unreadable(text::sentence("The file \"{}\" couldn't be opened.", name));
    std::string text = std::move(*read);
    // Checked before parsing, so that a wrong encoding gets its own message naming the file
    // instead of a syntax error.
    if (!isValidUtf8(text))
        throw PBXProjError::unreadable(
            text::sentence("The file \"{}\" couldn't be read because it isn't in UTF-8.", name));
    return parse(std::move(text));
}

// Data is created on the heap before it is filled, because objects and index point into its
// document. Only the shared pointer moves afterwards, so those addresses stay good; moving or
// changing the Data itself would break them.
PBXProj PBXProj::parse(std::string text) {
    auto data = std::make_shared<Data>();
    data->text = std::move(text);
    try {
        data->document = PlistReader::read(data->text);
    } catch (const PlistError& e) {
        throw PBXProjError::unreadable(e.what());
    }
    const std::string shape = "no objects or rootObject";
    const PlistNodeDict* top = data->document.dict();
    if (top == nullptr)
        throw PBXProjError::malformed(shape);
    const PlistNode* objects = top->find("objects");
    const PlistNode* root = top->find("rootObject");
    // The root ID only has to be text here. Whether it names an object is not checked; rootObject
    // covers that case.
    if (objects == nullptr || objects->dict() == nullptr || root == nullptr || root->string() == nullptr)
        throw PBXProjError::malformed(shape);
    data->objects = objects->dict();
    data->rootObjectID = *root->string();
    data->index.reserve(data->objects->size());
    for (const auto& entry : data->objects->entries) {
        // Loops over objects().entries dereference dict() without a null test, and this check is
        // what allows it.
        if (entry.value.dict() == nullptr)
            throw PBXProjError::malformed(shape);
        // The index key is a view of the entry's own key, not a copy. Should an ID occur twice,
        // emplace keeps the first.
        data->index.emplace(entry.key, entry.value.dict());
    }
    return PBXProj(std::move(data));
}

// The pointer leads into the shared table, so it is good only while some PBXProj that shares that
// table exists.
const PBXProj::Object* PBXProj::object(std::string_view id) const {
    auto it = data_->index.find(id);
    return it == data_->index.end() ? nullptr : it->second;
}

const PBXProj::Object& PBXProj::rootObject() const {
    const Object* root = object(data_->rootObjectID);
    return root != nullptr ? *root : emptyObject;
}

std::optional<std::string> PBXProj::objectVersion() const {
    // The table was read from the kept text, which never changes, so the top level is read from it directly.
    const PlistNode* version = data_->document.find("objectVersion");
    if (version == nullptr || version->string() == nullptr)
        return std::nullopt;
    return *version->string();
}

std::optional<std::string> PBXProj::mainGroupID() const {
    return textAttribute(rootObject(), "mainGroup");
}

// Scans the whole table, so a synchronized folder counts even if no target lists it.
bool PBXProj::usesSynchronizedGroups() const {
    for (const auto& entry : objects().entries)
        if (textAttribute(*entry.value.dict(), "isa") == "PBXFileSystemSynchronizedRootGroup")
            return true;
    return false;
}

// Keeps the order of the root's list and drops IDs that name no object, so the result can be
// shorter than that list. A target without a name gets an empty one.
std::vector<PBXProj::Target> PBXProj::targets() const {
    std::vector<Target> out;
    for (const auto& id : stringArray(rootObject().find("targets"))) {
        const Object* o = object(id);
        if (o == nullptr)
            continue;
        Target t;
        t.id = id;
        t.name = textAttribute(*o, "name").value_or("");
        t.productName = textAttribute(*o, "productName");
        t.productType = textAttribute(*o, "productType");
        t.buildConfigurationListID = textAttribute(*o, "buildConfigurationList");
        t.buildPhaseIDs = stringArray(o->find("buildPhases"));
        t.packageProductDependencyIDs = stringArray(o->find("packageProductDependencies"));
        t.synchronizedGroupIDs = stringArray(o->find("fileSystemSynchronizedGroups"));
        // Other kinds, such as aggregate targets, stay in the result with this flag false;
        // appTargets relies on it.
        t.isNative = textAttribute(*o, "isa") == "PBXNativeTarget";
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<PBXProj::Target> PBXProj::appTargets() const {
    std::vector<Target> out;
    // The range-for keeps the temporary vector alive for the whole loop, so its elements can be
    // moved out.
    for (auto& t : targets())
        if (t.isNative && t.productType == "com.apple.product-type.application")
            out.push_back(std::move(t));
    return out;
}

std::optional<PBXProj::Target> PBXProj::target(std::string_view name) const {
    for (auto& t : targets())
        if (t.name == name)
            return std::move(t);
    return std::nullopt;
}

std::vector<PBXProj::RemotePackage> PBXProj::remotePackages() const {
    std::vector<RemotePackage> out;
    for (const auto& id : stringArray(rootObject().find("packageReferences"))) {
        const Object* o = object(id);
        if (o == nullptr || textAttribute(*o, "isa") != "XCRemoteSwiftPackageReference")
            continue;
        RemotePackage p;
        p.id = id;
        p.repositoryURL = textAttribute(*o, "repositoryURL").value_or("");
        if (const PlistNodeDict* requirement = dictAttribute(*o, "requirement")) {
            p.requirementKind = textAttribute(*requirement, "kind");
            p.minimumVersion = textAttribute(*requirement, "minimumVersion");
            // An exact requirement stores its number under "version": with kind exactVersion and
            // version 1.2.3, minimumVersion becomes "1.2.3". A branch requirement has neither key
            // and leaves it absent.
            if (!p.minimumVersion)
                p.minimumVersion = textAttribute(*requirement, "version");
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<PBXProj::ProductDependency> PBXProj::productDependencies(const Target& target) const {
    std::vector<ProductDependency> out;
    for (const auto& id : target.packageProductDependencyIDs) {
        const Object* o = object(id);
        if (o == nullptr)
            continue;
        out.push_back({id, textAttribute(*o, "productName").value_or(""), textAttribute(*o, "package")});
    }
    return out;
}

// An absent list ID, an unknown one and a list without configurations all give an empty vector.
std::vector<PBXProj::BuildConfiguration> PBXProj::buildConfigurations(const std::optional<std::string>& listID) const {
    std::vector<BuildConfiguration> out;
    if (!listID)
        return out;
    const Object* list = object(*listID);
    if (list == nullptr)
        return out;
    for (const auto& id : stringArray(list->find("buildConfigurations"))) {
        const Object* o = object(id);
        if (o == nullptr)
            continue;
        BuildConfiguration c;
        c.id = id;
        c.name = textAttribute(*o, "name").value_or("");
        if (const PlistNodeDict* settings = dictAttribute(*o, "buildSettings"))
            c.buildSettings = *settings;
        // A base configuration file can be named by a direct reference, or by an anchor with a
        // path relative to it. Both forms are passed on as found, and choosing between them is
        // left to the caller.
        c.baseConfigurationReferenceID = textAttribute(*o, "baseConfigurationReference");
        c.baseConfigurationAnchorID = textAttribute(*o, "baseConfigurationReferenceAnchor");
        c.baseConfigurationRelativePath = textAttribute(*o, "baseConfigurationReferenceRelativePath");
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<PBXProj::BuildConfiguration> PBXProj::buildConfigurations(const Target& target) const {
    return buildConfigurations(target.buildConfigurationListID);
}

std::vector<PBXProj::BuildConfiguration> PBXProj::projectBuildConfigurations() const {
    return buildConfigurations(textAttribute(rootObject(), "buildConfigurationList"));
}

// The suffix is compared with the path attribute, case included, so ".plist" finds
// "App/Info.plist". A reference without a path is left out.
std::vector<std::string> PBXProj::fileReferences(std::string_view suffix) const {
    std::vector<std::string> out;
    for (const auto& entry : objects().entries) {
        const Object& o = *entry.value.dict();
        if (textAttribute(o, "isa") != "PBXFileReference")
            continue;
        const auto path = textAttribute(o, "path");
        if (path && path->ends_with(suffix))
            out.push_back(entry.key);
    }
    return out;
}

// Groups list their children but children don't name their group, so the links are reversed here
// for fileURL to climb.
PBXProj::GroupParents PBXProj::groupParents() const {
    GroupParents parents;
    for (const auto& entry : objects().entries) {
        const Object& o = *entry.value.dict();
        const auto isa = textAttribute(o, "isa");
        if (isa != "PBXGroup" && isa != "PBXVariantGroup" && isa != "XCVersionGroup")
            continue;
        for (const auto& child : stringArray(o.find("children")))
            parents.insert_or_assign(child, entry.key);
    }
    return parents;
}

// The paths are as written in the file; fileURL turns an ID into a location on disk.
std::vector<std::pair<std::string, std::string>> PBXProj::synchronizedFolderPaths(const Target& target) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& id : target.synchronizedGroupIDs) {
        const Object* o = object(id);
        if (o == nullptr)
            continue;
        if (auto path = textAttribute(*o, "path"))
            out.emplace_back(id, std::move(*path));
    }
    return out;
}

std::optional<std::string> PBXProj::buildPhaseID(const Target& target, std::string_view kind) const {
    for (const auto& id : target.buildPhaseIDs) {
        const Object* o = object(id);
        if (o != nullptr && textAttribute(*o, "isa") == kind)
            return id;
    }
    return std::nullopt;
}

// These are IDs of build files, not of file references; sourceFileReferenceIDs takes the second
// step.
std::vector<std::string> PBXProj::buildPhaseFiles(std::string_view phaseID) const {
    const Object* o = object(phaseID);
    return o == nullptr ? std::vector<std::string>{} : stringArray(o->find("files"));
}

std::vector<std::string> PBXProj::sourceFileReferenceIDs(std::string_view phaseID) const {
    std::vector<std::string> out;
    for (const auto& id : buildPhaseFiles(phaseID)) {
        const Object* o = object(id);
        if (o == nullptr)
            continue;
        // Build files for package products carry a productRef instead of a fileRef and drop out
        // here.
        if (auto ref = textAttribute(*o, "fileRef"))
            out.push_back(std::move(*ref));
    }
    return out;
}

// For example, Info.plist in a group with path "Res", inside a main group without a path, gives
// base/Res/Info.plist. Pass a map from groupParents when resolving many IDs, since each call
// without one scans the whole table. An ID that names no object gives base itself, not an absent
// result.
std::optional<std::filesystem::path> PBXProj::fileURL(std::string_view id, const std::filesystem::path& base,
                                                      const GroupParents* parents) const {
    GroupParents built;
    if (parents == nullptr) {
        built = groupParents();
        parents = &built;
    }
    std::vector<std::string> components;
    std::unordered_set<std::string> visited;
    std::string current(id);
    for (;;) {
        // A hand-edited file can make a group its own ancestor; stop at the first object seen twice.
        if (!visited.insert(current).second)
            break;
        const Object* o = object(current);
        if (o == nullptr)
            break;
        const std::string sourceTree = textAttribute(*o, "sourceTree").value_or("<group>");
        // The walk goes from the file outwards, so each path is put in front of those already
        // found. Groups that have only a name add nothing.
        if (auto path = textAttribute(*o, "path"); path && !path->empty())
            components.insert(components.begin(), *path);
        if (sourceTree == "<group>") {
            // The main group is in no other group's children, so a normal chain ends here and is
            // taken relative to base.
            auto parent = parents->find(current);
            if (parent == parents->end())
                break;
            current = parent->second;
            continue;
        }
        // The path is already relative to the project folder, so the groups further out must not
        // be added.
        if (sourceTree == "SOURCE_ROOT")
            break;
        // The components are joined as text to keep the leading slash of the first; base plays no
        // part.
        if (sourceTree == "<absolute>") {
            std::string joined;
            for (const auto& c : components)
                joined += (joined.empty() ? "" : "/") + c;
            return std::filesystem::path(joined);
        }
        return std::nullopt;
    }
    std::filesystem::path out = base;
    // Appending an absolute path would replace everything gathered so far, so a leading slash is
    // removed first: base "/p" with "/Shared" gives "/p/Shared".
    for (const auto& c : components)
        out /= std::filesystem::path(c).relative_path();
    return out;
}

} // namespace qm
