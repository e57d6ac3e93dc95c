/*
 * Works out the build settings of one target from the project file and its .xcconfig files.
 * resolve picks a configuration for the target and the project, stacks their settings in levels
 * from built-in defaults up to the caller's overrides, then evaluates each name from the top level
 * down. Values stay raw in their levels, and references are expanded only at evaluation, so a high
 * level can change what a low one refers to. Circular or exploding references end in empty or cut
 * values, not errors, because depth, length and number of lookups are all capped.
 */
#include "ProjectIntegration/BuildSettingsResolver.hpp"

#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/Xcconfig.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <vector>

namespace qm {
namespace fs = std::filesystem;

namespace {

using Layer = std::map<std::string, std::string>;
// Bounds both nested brackets in substitute and chains of settings in valueAt. With A = $(B) and B
// = $(A), the lookups go down until the depth passes 32, and the innermost reference becomes
// empty.
constexpr int maxDepth = 32;
/// Values that build on themselves can double with every line or reference; none grows past this.
constexpr std::size_t maxValueLength = 1 << 20;

// The cast matters: isalnum is undefined for a negative char, which a byte of non-ASCII text can
// be.
bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Can't be npos here, since a character to keep was found above.
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// Applies one modifier of a reference such as $(NAME:lower); an unknown or empty modifier leaves
// the value as it is. "My App" becomes "My_App" with c99extidentifier and "My-App" with
// rfc1034identifier. An identifier can't start with a digit, so "2Do" becomes "_2Do".
std::string applyModifier(std::string value, const std::string& modifier) {
    auto mapChars = [&value](auto&& f) {
        for (auto& c : value)
            c = f(static_cast<unsigned char>(c));
    };
    if (modifier == "lower") {
        mapChars([](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    } else if (modifier == "upper") {
        mapChars([](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    } else if (modifier == "identifier" || modifier == "c99extidentifier") {
        mapChars([](unsigned char c) { return isNameCharacter(static_cast<char>(c)) ? static_cast<char>(c) : '_'; });
        if (!value.empty() && std::isdigit(static_cast<unsigned char>(value.front())))
            value.insert(value.begin(), '_');
    } else if (modifier == "rfc1034identifier") {
        mapChars([](unsigned char c) {
            return std::isalnum(c) != 0 || c == '-' || c == '.' ? static_cast<char>(c) : '-';
        });
    } else if (modifier == "base") {
        // For "/a/b.txt", base gives "b", dir "/a", file "b.txt" and suffix ".txt" with its dot.
        value = fs::path(value).stem().string();
    } else if (modifier == "dir") {
        value = fs::path(value).parent_path().string();
    } else if (modifier == "file") {
        value = fs::path(value).filename().string();
    } else if (modifier == "suffix") {
        value = fs::path(value).extension().string();
    }
    return value;
}

/// Substitutes references in `text`. `lookup(name)` gives a referenced setting; "inherited" goes to `inherited`.
std::string substitute(const std::string& text, const std::function<std::string(const std::string&)>& lookup,
                       const std::function<std::string()>& inherited, int depth) {
    if (depth > maxDepth)
        return {};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A "$" at the very end names nothing and stays as text.
        if (c != '$' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = text[i + 1];
        std::string reference;
        std::size_t end;
        if (next == '(' || next == '{') {
            const char close = next == '(' ? ')' : '}';
            int level = 0;
            end = std::string::npos;
            // Counts both kinds of bracket together, starting on the opening one, so the end found
            // belongs to this reference and not to one nested inside it. The closing bracket must
            // be of the same kind: "$(A}" counts as unclosed.
            for (std::size_t j = i + 1; j < text.size(); ++j) {
                if (text[j] == '(' || text[j] == '{')
                    ++level;
                else if (text[j] == ')' || text[j] == '}')
                    if (--level == 0) {
                        if (text[j] == close)
                            end = j;
                        break;
                    }
            }
            if (end == std::string::npos) {
                // For an unclosed reference only the "$" is copied, and the scan goes on right
                // after it. In "$(A$(B)" the text "$(A" stays and $(B) is still expanded.
                out += c;
                ++i;
                continue;
            }
            // References may nest: $(PRODUCT_$(KIND)_NAME).
            reference = substitute(text.substr(i + 2, end - i - 2), lookup, inherited, depth + 1);
            i = end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(next)) != 0 || next == '_') {
            // The form without brackets takes the longest run of name characters and so can't
            // carry a modifier: "$NAME:lower" is the value of NAME followed by ":lower".
            end = i + 1;
            while (end < text.size() && isNameCharacter(text[end]))
                ++end;
            reference = text.substr(i + 1, end - i - 1);
            i = end;
        } else {
            // Before any other character, "$" is plain text. Only this one character is consumed,
            // so in "$$NAME" the second "$" still starts a reference.
            out += c;
            ++i;
            continue;
        }
        // The first part is the setting's name and the rest are modifiers. The split comes after
        // nested references are expanded, so a nested value can supply a modifier too.
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t at; (at = reference.find(':', from)) != std::string::npos; from = at + 1)
            parts.push_back(reference.substr(from, at - from));
        parts.push_back(reference.substr(from));
        std::string value = parts.front() == "inherited" ? inherited() : lookup(parts.front());
        // Modifiers apply from left to right, each to the result of the one before, whether parted
        // by ":" or ",". "$(NAME:lower,rfc1034identifier)" with NAME "My App" gives "my app", then
        // "my-app".
        for (std::size_t m = 1; m < parts.size(); ++m)
            for (std::size_t start = 0, comma; start <= parts[m].size(); start = comma + 1) {
                comma = parts[m].find(',', start);
                if (comma == std::string::npos)
                    comma = parts[m].size();
                value = applyModifier(std::move(value), parts[m].substr(start, comma - start));
            }
        // The value is appended without being scanned again, so a lookup has to return text that
        // is already expanded if nothing is to be left over.
        out += value;
        if (out.size() > maxValueLength) {
            out.resize(maxValueLength);
            break;
        }
    }
    return out;
}

// Adds one file's assignments to `layer`, going into includes where they stand, so lines after an
// include can build on or replace what it set. `open` holds the files on the current include path,
// not every file seen: a file that includes itself is stopped, while two files may both include a
// third.
void readXcconfigInto(const fs::path& file, const std::string& configuration, Layer& layer,
                      std::set<fs::path>& open) {
    // A path the system refuses (a name too long, say) can't be read: skipped like a missing include, as is a file
    // the project file rule refuses.
    std::error_code error;
    // Different spellings of a path, or a link to the file, must count as the same file or a
    // circle of includes would go unnoticed.
    const fs::path canonical = fs::weakly_canonical(file, error);
    if (error || !open.insert(canonical).second)
        return;
    const auto text = projectfile::readIfUsable(file, projectfile::Kind::buildSettings);
    if (!text) {
        // Every return after the insert has to take the file out again, or a later include of it
        // would be taken for a circle.
        open.erase(canonical);
        return;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        // A last line without a newline still counts.
        auto end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        // Xcode reads "//" as a comment anywhere on a line, even inside a value.
        if (const auto comment = line.find("//"); comment != std::string::npos)
            line.erase(comment);
        // Trimming also drops the "\r" of files with Windows line ends.
        line = trim(line);
        if (line.empty())
            continue;
        if (line.starts_with("#include")) {
            if (const auto named = Xcconfig::includedFile(line)) {
                fs::path included = *named;
                // Relative to the folder of the file that holds the include, not the project's
                // folder.
                if (included.is_relative())
                    included = file.parent_path() / included;
                readXcconfigInto(included, configuration, layer, open);
            }
            continue;
        }
        // A condition such as [config=Release] holds an "=" of its own.
        auto equals = line.find('=');
        // In "NAME[config=Release] = x" the first "=" lies inside the brackets, so the search
        // starts again after "]". A bracket after the "=", as in "NAME = x[1]", belongs to the
        // value and changes nothing. With no closing "]" no "=" is found and the line is skipped.
        if (const auto open = line.find('['); open != std::string::npos && open < equals)
            equals = line.find('=', line.find(']', open));
        if (equals == std::string::npos)
            continue;
        std::string name = trim(line.substr(0, equals));
        // Xcode ends a value before a last ";", as some projects write them.
        std::string value = trim(line.substr(equals + 1));
        // Removes one ";" only, then trims again: "YES ;" gives "YES".
        if (!value.empty() && value.back() == ';')
            value = trim(std::string_view(value).substr(0, value.size() - 1));
        if (const auto bracket = name.find('['); bracket != std::string::npos) {
            const std::string condition = name.substr(bracket);
            name = trim(name.substr(0, bracket));
            // The whole condition must match, spaces included. Lines with any other condition,
            // such as [sdk=macosx*], or with several, are skipped rather than read as
            // unconditional.
            if (condition != "[config=" + configuration + "]")
                continue;
        }
        if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter))
            continue;
        // A later line may build on an earlier one in the same file, through $(inherited) or by naming itself.
        auto earlier = layer.find(name);
        // After "FLAGS = $(inherited) -a", the line "FLAGS = $(inherited) -b" gives "$(inherited)
        // -a -b": the earlier text is put in, and its own reference stays for the level below. A
        // later line without such a reference simply replaces the earlier value.
        if (earlier != layer.end()) {
            std::string merged = value;
            // The search goes on after the earlier value: it may hold such a reference itself (for the level
            // below).
            for (const std::string& reference :
                 {std::string("$(inherited)"), std::string("${inherited}"), "$(" + name + ")", "${" + name + "}"})
                for (std::size_t at = 0;
                     merged.size() < maxValueLength && (at = merged.find(reference, at)) != std::string::npos;
                     at += earlier->second.size())
                    merged.replace(at, reference.size(), earlier->second);
            // The loop checks the length only before each replacement, so the last one can still
            // overshoot the limit.
            if (merged.size() > maxValueLength)
                merged.resize(maxValueLength);
            earlier->second = merged;
        } else {
            layer.emplace(name, value);
        }
    }
    // From here on a sibling include may read this file again.
    open.erase(canonical);
}

// An unlisted product type gives an empty extension. resolve then leaves WRAPPER_SUFFIX empty too,
// so the full product name is the bare product name with no trailing dot.
std::string wrapperExtension(const std::string& productType) {
    static const std::map<std::string, std::string> extensions{
        {"com.apple.product-type.application", "app"},
        {"com.apple.product-type.framework", "framework"},
        {"com.apple.product-type.app-extension", "appex"},
        {"com.apple.product-type.xpc-service", "xpc"},
        {"com.apple.product-type.bundle", "bundle"},
        {"com.apple.product-type.system-extension", "systemextension"},
        {"com.apple.product-type.driver-extension", "dext"},
        {"com.apple.product-type.bundle.unit-test", "xctest"},
        {"com.apple.product-type.bundle.ui-testing", "xctest"},
    };
    auto it = extensions.find(productType);
    return it == extensions.end() ? "" : it->second;
}

// Every other type, a missing one included, counts as a plain bundle.
std::string packageType(const std::string& productType) {
    if (productType == "com.apple.product-type.application")
        return "APPL";
    if (productType == "com.apple.product-type.framework")
        return "FMWK";
    if (productType == "com.apple.product-type.app-extension" || productType == "com.apple.product-type.xpc-service")
        return "XPC!";
    return "BNDL";
}

/// The level settings of one configuration: its base .xcconfig file and its own settings.
std::pair<Layer, Layer> configurationLayers(const PBXProj& project, const PBXProj::BuildConfiguration* configuration,
                                           const fs::path& projectDir, const std::string& name) {
    Layer xcconfig, own;
    // Two empty levels rather than none, so resolve stacks the same number of levels whether or
    // not there is a configuration.
    if (configuration == nullptr)
        return {xcconfig, own};
    std::optional<fs::path> base;
    // The base file is named either by a reference of its own or by an anchor, whose path is
    // joined with a relative one. If neither leads to a path, the .xcconfig level stays empty.
    if (configuration->baseConfigurationReferenceID)
        base = project.fileURL(*configuration->baseConfigurationReferenceID, projectDir);
    else if (configuration->baseConfigurationAnchorID && configuration->baseConfigurationRelativePath)
        if (const auto anchor = project.fileURL(*configuration->baseConfigurationAnchorID, projectDir))
            base = *anchor / *configuration->baseConfigurationRelativePath;
    if (base) {
        std::set<fs::path> open;
        // `name` decides which [config=…] lines count; it is the configuration resolve settled on,
        // even when this one was picked as a fallback and has another name.
        readXcconfigInto(*base, name, xcconfig, open);
    }
    // A setting that gives no string is left out, so a value from a lower level shows through
    // instead of an empty one.
    for (const auto& entry : configuration->buildSettings.entries)
        if (auto value = configuration->stringSetting(entry.key))
            own.emplace(entry.key, std::move(*value));
    return {xcconfig, own};
}

// Looks for the wanted name, then the list's default, then takes the last entry; null only for an
// empty list. The result points into `list`, so the caller must keep that vector alive and
// unchanged while using it.
const PBXProj::BuildConfiguration* pick(const std::vector<PBXProj::BuildConfiguration>& list, const std::string& name,
                                        const std::optional<std::string>& fallback) {
    for (const auto& c : list)
        if (c.name == name)
            return &c;
    if (fallback)
        for (const auto& c : list)
            if (c.name == *fallback)
                return &c;
    return list.empty() ? nullptr : &list.back();
}

} // namespace

// Reads one file and its includes on their own. References that no earlier line could fill stay in
// the values as written.
std::map<std::string, std::string> BuildSettingsResolver::readXcconfig(const fs::path& file,
                                                                      const std::string& configuration) {
    Layer layer;
    std::set<fs::path> open;
    readXcconfigInto(file, configuration, layer, open);
    return layer;
}

// Expands references in a single pass: a setting's value goes in as it stands, so `settings`
// should already be resolved, as the map from resolve is. Unknown names and $(inherited) become
// empty.
std::string BuildSettingsResolver::expand(const std::string& value, const std::map<std::string, std::string>& settings) {
    std::function<std::string(const std::string&)> lookup = [&](const std::string& name) {
        auto it = settings.find(name);
        return it == settings.end() ? std::string() : it->second;
    };
    return substitute(value, lookup, [] { return std::string(); }, 0);
}

std::map<std::string, std::string> BuildSettingsResolver::resolve(const PBXProj& project, const PBXProj::Target& target,
                                                                  const Context& context) {
    const fs::path projectDir = context.projectFile.parent_path();
    auto defaultName = [&](const std::optional<std::string>& listID) -> std::optional<std::string> {
        if (!listID)
            return std::nullopt;
        const auto* list = project.object(*listID);
        return list == nullptr ? std::nullopt : PBXProj::textAttribute(*list, "defaultConfigurationName");
    };
    const auto targetConfigurations = project.buildConfigurations(target);
    // The target chooses first and the project follows its choice. If "Staging" is asked for but
    // the target only has its default "Release", the project is searched for "Release" as well, so
    // both sides and the [config=…] lines agree.
    const auto* targetConfiguration =
        pick(targetConfigurations, context.configuration, defaultName(target.buildConfigurationListID));
    const std::string configuration = targetConfiguration ? targetConfiguration->name : context.configuration;
    const auto projectConfigurations = project.projectBuildConfigurations();
    const auto* projectConfiguration = pick(projectConfigurations, configuration,
                                            defaultName(PBXProj::textAttribute(project.rootObject(), "buildConfigurationList")));

    const std::string productType = target.productType.value_or("");
    // Used for the home folder and the default derived data path, so that path stays absolute when
    // the environment has no HOME.
    const std::string home = context.environment.contains("HOME") ? context.environment.at("HOME") : "/tmp";
    // The lowest level, overridden by anything the project says. Many values are references, so
    // they follow such changes: for an application target "Notes", FULL_PRODUCT_NAME gives
    // "Notes.app" and INFOPLIST_PATH "Notes.app/Contents/Info.plist"; if the project sets
    // PRODUCT_NAME to "Pad", both start with "Pad.app".
    Layer derived{
        {"ACTION", "build"},
        {"CONFIGURATION", configuration},
        {"TARGET_NAME", target.name},
        {"TARGETNAME", target.name},
        {"PROJECT_NAME", context.projectFile.stem().string()},
        {"PROJECT", context.projectFile.stem().string()},
        {"PROJECT_DIR", projectDir.string()},
        {"SRCROOT", projectDir.string()},
        {"SOURCE_ROOT", projectDir.string()},
        {"PROJECT_FILE_PATH", context.projectFile.string()},
        {"PRODUCT_TYPE", productType},
        {"PRODUCT_NAME", "$(TARGET_NAME)"},
        {"PRODUCT_MODULE_NAME", "$(PRODUCT_NAME:c99extidentifier)"},
        {"EXECUTABLE_NAME", "$(PRODUCT_NAME)"},
        {"WRAPPER_EXTENSION", wrapperExtension(productType)},
        {"WRAPPER_SUFFIX", wrapperExtension(productType).empty() ? "" : "." + wrapperExtension(productType)},
        {"FULL_PRODUCT_NAME", "$(PRODUCT_NAME)$(WRAPPER_SUFFIX)"},
        {"WRAPPER_NAME", "$(FULL_PRODUCT_NAME)"},
        {"CONTENTS_FOLDER_PATH", "$(WRAPPER_NAME)/Contents"},
        {"INFOPLIST_PATH", "$(CONTENTS_FOLDER_PATH)/Info.plist"},
        {"PRODUCT_BUNDLE_PACKAGE_TYPE", packageType(productType)},
        {"SDKROOT", "macosx"},
        {"MACOSX_DEPLOYMENT_TARGET", "26.1"},
        {"DEVELOPMENT_LANGUAGE", "en"},
        {"ENABLE_HARDENED_RUNTIME", "NO"},
        {"ENABLE_APP_SANDBOX", "NO"},
        {"ENABLE_USER_SCRIPT_SANDBOXING", "NO"},
        {"ENABLE_TESTABILITY", "NO"},
        {"GENERATE_INFOPLIST_FILE", "NO"},
        {"CODE_SIGN_IDENTITY", "Apple Development"},
        {"IS_MACCATALYST", "NO"},
        {"HOME", home},
        {"USER", context.environment.contains("USER") ? context.environment.at("USER") : "user"},
        {"DERIVED_DATA_DIR", context.derivedDataPath
                                 ? context.derivedDataPath->string()
                                 : home + "/Library/Developer/Xcode/DerivedData/" + context.projectFile.stem().string()},
        {"BUILD_DIR", "$(DERIVED_DATA_DIR)/Build/Products"},
        {"BUILD_ROOT", "$(BUILD_DIR)"},
        {"OBJROOT", "$(DERIVED_DATA_DIR)/Build/Intermediates.noindex"},
        {"CONFIGURATION_BUILD_DIR", "$(BUILD_DIR)/$(CONFIGURATION)$(EFFECTIVE_PLATFORM_NAME)"},
        {"BUILT_PRODUCTS_DIR", "$(CONFIGURATION_BUILD_DIR)"},
        {"TARGET_BUILD_DIR", "$(CONFIGURATION_BUILD_DIR)"},
    };
    auto [projectXcconfig, projectOwn] = configurationLayers(project, projectConfiguration, projectDir, configuration);
    auto [targetXcconfig, targetOwn] = configurationLayers(project, targetConfiguration, projectDir, configuration);
    // From weakest to strongest; valueAt depends on this order, and the platform values are later
    // written into index 0. At either side, a configuration's own settings win over its .xcconfig
    // file, and the target wins over the project.
    std::vector<Layer> layers{derived, projectXcconfig, projectOwn, targetXcconfig, targetOwn, context.overrides};

    // A budget of lookups keeps settings that refer to each other many times over from taking forever.
    long budget = 0;
    // The count starts afresh for each setting, so a costly one can't use up the lookups of those
    // after it.
    constexpr long lookupsPerSetting = 20000;
    std::function<std::string(const std::string&, int, int)> valueAt;
    // Finds `name` at level `top` or the nearest level below that has it, and expands the value
    // found there. A name that no level holds gives an empty string. Once the budget is spent,
    // every further lookup is empty, but text already expanded is kept.
    valueAt = [&](const std::string& name, int top, int depth) -> std::string {
        if (depth > maxDepth || --budget < 0)
            return {};
        for (int i = top; i >= 0; --i) {
            auto it = layers[static_cast<std::size_t>(i)].find(name);
            if (it == layers[static_cast<std::size_t>(i)].end())
                continue;
            const int topLayer = static_cast<int>(layers.size()) - 1;
            // A setting that names itself takes the value of the level below, as $(inherited) does.
            return substitute(
                it->second,
                [&, i](const std::string& other) {
                    // Another name starts again at the top level, so an override counts even
                    // inside a default. The setting's own name must go one level down, or it would
                    // find itself again: "$(inherited) -b" in the target's settings over "-a" in
                    // the project's gives "-a -b". Below level 0 the loop doesn't run and the
                    // value is empty.
                    return other == name ? valueAt(name, i - 1, depth + 1) : valueAt(other, topLayer, depth + 1);
                },
                [&, i] { return valueAt(name, i - 1, depth + 1); }, depth + 1);
        }
        return {};
    };
    const int top = static_cast<int>(layers.size()) - 1;

    // What Xcode works out from the SDK: the platform and whether this is a Mac Catalyst build.
    budget = lookupsPerSetting;
    // Evaluated before the platform values exist, because they are derived from it.
    const std::string sdk = valueAt("SDKROOT", top, 0);
    std::string platform = sdk;
    // Cuts off a version: "macosx26.1" becomes "macosx", while "iphoneos" stays as it is.
    while (!platform.empty() && (std::isdigit(static_cast<unsigned char>(platform.back())) != 0 || platform.back() == '.'))
        platform.pop_back();
    if (platform.empty())
        platform = "macosx";
    // These go into the lowest level, so the project can still override them, and have to be there
    // before the names are gathered below.
    layers[0]["PLATFORM_NAME"] = platform;
    // Empty for macOS, so products land in "Debug"; for "iphoneos" the folder becomes
    // "Debug-iphoneos" through CONFIGURATION_BUILD_DIR.
    layers[0]["EFFECTIVE_PLATFORM_NAME"] = platform == "macosx" ? "" : "-" + platform;
    // Only macOS bundles have a Contents folder. INFOPLIST_PATH refers to this setting and so
    // follows it.
    if (platform != "macosx")
        layers[0]["CONTENTS_FOLDER_PATH"] = "$(WRAPPER_NAME)";

    // Every name from any level gets one entry in the result, even if its value comes out empty.
    std::set<std::string> names;
    for (const auto& layer : layers)
        for (const auto& [name, value] : layer)
            names.insert(name);
    std::map<std::string, std::string> out;
    // A reference that came out empty leaves no stray space at either end, as in Xcode's own output.
    for (const auto& name : names) {
        budget = lookupsPerSetting;
        // With nothing below it, "$(inherited) -b" expands to " -b" and is stored as "-b". Only
        // the final value is trimmed; spaces inside it stay.
        out.emplace(name, trim(valueAt(name, top, 0)));
    }
    return out;
}

} // namespace qm
