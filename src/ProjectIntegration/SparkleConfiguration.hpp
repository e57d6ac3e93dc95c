#pragma once

#include <optional>
#include <string>

namespace qm {

/// How Sparkle enters a project.
struct SparklePresence {
    enum class Kind { absent, swiftPackage, framework, cocoaPods, carthage };

    Kind kind = Kind::absent;
    std::optional<std::string> minimum;  ///< swiftPackage: the requirement's minimum version
    std::optional<std::string> resolved; ///< swiftPackage: the version pinned in Package.resolved
    bool linked = false;                 ///< swiftPackage: the app target links the Sparkle product
    std::optional<std::string> version;  ///< framework: the framework's own version

    static SparklePresence absent() { return {}; }
    static SparklePresence swiftPackage(std::optional<std::string> minimum, std::optional<std::string> resolved,
                                        bool linked) {
        return {Kind::swiftPackage, std::move(minimum), std::move(resolved), linked, std::nullopt};
    }
    static SparklePresence framework(std::optional<std::string> version) {
        return {Kind::framework, std::nullopt, std::nullopt, false, std::move(version)};
    }
    static SparklePresence cocoaPods() { return {Kind::cocoaPods, {}, {}, false, {}}; }
    static SparklePresence carthage() { return {Kind::carthage, {}, {}, false, {}}; }

    /// Framework, CocoaPods and Carthage count; a package only when the app links it.
    bool isIncluded() const;

    bool operator==(const SparklePresence&) const = default;
};

/// Where an Info.plist value comes from.
struct SettingLocation {
    enum class Kind { buildSetting, infoPlistLiteral, none };

    Kind kind = Kind::none;
    std::string name; ///< buildSetting: the setting's name

    static SettingLocation buildSetting(std::string name) { return {Kind::buildSetting, std::move(name)}; }
    static SettingLocation infoPlistLiteral() { return {Kind::infoPlistLiteral, {}}; }
    static SettingLocation none() { return {}; }

    bool operator==(const SettingLocation&) const = default;
};

/// How the project includes and configures Sparkle.
struct SparkleConfiguration {
    SparklePresence presence;
    std::optional<std::string> version;
    std::optional<std::string> feedURL;
    SettingLocation feedLocation;
    std::optional<std::string> publicKey;
    SettingLocation publicKeyLocation;
    bool requiresSignedFeed = false;
    bool startsUpdater = false;

    /// The known version is older than the oldest Sparkle the program accepts.
    bool isOutdated() const;
    /// Included, with a non-empty feed address and key.
    bool isComplete() const;

    bool operator==(const SparkleConfiguration&) const = default;
};

} // namespace qm
