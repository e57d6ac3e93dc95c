/*
 * Writes a macOS app bundle to disk from a set of plain fields, for tests that need a built app to
 * look at. A test changes the fields it cares about and calls writeInto, which builds the
 * Info.plist from them, writes the executable and resources, and adds the Sparkle framework if a
 * version is set. All files go through one write function that creates folders, reports failures
 * and sets the mode. Nothing is signed here.
 */
#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Plist/PlistValue.hpp"
#include "standins/support/MachOWriter.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::fakes {

/// Mach-O headers as a compiler writes them, the same the stand-in builds write.
namespace machO = standins::machO;

/// Writes a built app bundle as Xcode leaves it: Info.plist, a Mach-O executable, resources and, unless left
/// out, an embedded Sparkle.framework in its versioned layout with real symbolic links and its XPC services.
struct FixtureApp {
    // Also the bundle's file name and the executable's, so the default gives
    // Example.app/Contents/MacOS/Example.
    std::string name = "Example";
    std::string bundleIdentifier = "com.example.app";
    std::string version = "1.2.0";
    std::string build = "42";
    std::string minimumSystemVersion = "11.0";
    // An empty optional leaves the Info.plist key out altogether, which differs from an empty
    // string; the same holds for publicKey.
    std::optional<std::string> feedURL = "https://updates.example.com/appcast.xml";
    std::optional<std::string> publicKey = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";
    std::vector<machO::Architecture> architectures{machO::x86_64, machO::arm64};
    /// None leaves the framework out.
    std::optional<std::string> sparkleVersion = "2.6.4";
    // Each name gives a <name>.xpc bundle with an identifier ending in that name. An empty list
    // still leaves an empty XPCServices folder.
    std::vector<std::string> xpcServices{"Downloader", "Installer"};
    /// Extra or replacing Info.plist entries.
    PlistDict extraInfo;
    bool binaryInfoPlist = false;

    // Replaces an existing file and creates missing parent folders, so callers may write in any
    // order.
    static void write(const std::filesystem::path& file, const std::string& bytes,
                      std::filesystem::perms mode = std::filesystem::perms(0644)) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Closing flushes the buffer, so a write that fails only then is still seen by the check
        // below.
        out.close();
        if (!out)
            throw Error("Couldn't write " + file.string());
        // Set explicitly after writing, because the mode of a newly created file depends on the
        // umask.
        std::filesystem::permissions(file, mode);
    }

    static void writePlist(const std::filesystem::path& file, const PlistValue& value, bool binary = false) {
        if (binary) {
            Bytes bytes = PlistSerialization::binary(value);
            write(file, std::string(bytes.begin(), bytes.end()));
        } else {
            write(file, PlistSerialization::xml(value));
        }
    }

    std::string executable() const { return machO::executable(architectures); }

    PlistDict info() const {
        PlistDict d{{"CFBundleIdentifier", bundleIdentifier},
                    {"CFBundleShortVersionString", version},
                    {"CFBundleVersion", build},
                    {"CFBundleName", name},
                    {"CFBundleExecutable", name},
                    {"CFBundlePackageType", "APPL"},
                    {"LSMinimumSystemVersion", minimumSystemVersion}};
        if (feedURL)
            d["SUFeedURL"] = *feedURL;
        if (publicKey)
            d["SUPublicEDKey"] = *publicKey;
        // Applied last so that a test can override the standard entries: "CFBundleVersion" set to
        // "43" here wins over build "42". It can replace an entry but not remove one.
        for (const auto& [key, value] : extraInfo)
            d[key] = value;
        return d;
    }

    /// Writes <folder>/<name>.app and returns its path.
    std::filesystem::path writeInto(const std::filesystem::path& folder) const {
        namespace fs = std::filesystem;
        const fs::path app = folder / (name + ".app");
        const fs::path contents = app / "Contents";
        writePlist(contents / "Info.plist", info(), binaryInfoPlist);
        write(contents / "PkgInfo", "APPL????");
        write(contents / "MacOS" / name, executable(), fs::perms(0755));
        write(contents / "Resources" / "en.lproj" / "Main.strings", "\"Hello\" = \"Hello\";\n");
        if (sparkleVersion)
            writeSparkle(contents / "Frameworks" / "Sparkle.framework");
        return app;
    }

    // Needs sparkleVersion to be set, as its value is read without a check; writeInto calls this
    // only then. The target must not hold the framework's links yet, because creating a link over
    // an existing one throws.
    void writeSparkle(const std::filesystem::path& framework) const {
        namespace fs = std::filesystem;
        const fs::path b = framework / "Versions" / "B";
        // Both architectures, whatever the app's own list says, so an app with one architecture
        // still carries a universal framework. The XPC services below are arm64 only.
        write(b / "Sparkle", machO::universal({machO::x86_64, machO::arm64}), fs::perms(0755));
        writePlist(b / "Resources" / "Info.plist", PlistDict{{"CFBundleIdentifier", "org.sparkle-project.Sparkle"},
                                                             {"CFBundleShortVersionString", *sparkleVersion},
                                                             {"CFBundleVersion", "2040"}});
        for (const auto& service : xpcServices) {
            const fs::path xpc = b / "XPCServices" / (service + ".xpc") / "Contents";
            writePlist(xpc / "Info.plist", PlistDict{{"CFBundleIdentifier", "org.sparkle-project." + service},
                                                     {"CFBundleExecutable", service}});
            write(xpc / "MacOS" / service, machO::thin(machO::arm64), fs::perms(0755));
        }
        // Does nothing if a service was written above; with no services it creates the folder that
        // the XPCServices link points to.
        fs::create_directories(b / "XPCServices");
        // Link targets are relative to the link's own folder, so the bundle stays whole when moved
        // or copied. The top-level links go through Current: XPCServices leads to
        // Versions/Current/XPCServices and from there to Versions/B/XPCServices.
        fs::create_directory_symlink("B", framework / "Versions" / "Current");
        fs::create_symlink("Versions/Current/Sparkle", framework / "Sparkle");
        fs::create_directory_symlink("Versions/Current/Resources", framework / "Resources");
        fs::create_directory_symlink("Versions/Current/XPCServices", framework / "XPCServices");
    }
};

} // namespace qm::fakes
