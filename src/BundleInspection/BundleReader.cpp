/*
 * Gathers the facts of an app bundle from its Info.plist, the header of its main executable and
 * the embedded Sparkle framework. The read function is the entry point: it needs the Info.plist
 * dictionary and throws without it, then fills the remaining fields through helpers that report
 * failure as an empty or absent value. Property lists and the executable are opened through one
 * function that accepts regular files only. The executable's name comes from the plist, so its
 * architectures can be read only after that.
 */
#include "BundleInspection/BundleReader.hpp"

#include "Platform/Plist/PlistSerialization.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace qm::BundleReader {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t fatMagic = 0xCAFEBABE;
constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;
// The magic is always read as big-endian. A little-endian 64-bit file starts with the bytes CF FA
// ED FE, which read that way give 0xCFFAEDFE, hence the swapped constants.
constexpr std::uint32_t thinMagic32Swapped = 0xCEFAEDFE;
constexpr std::uint32_t thinMagic64Swapped = 0xCFFAEDFE;
constexpr std::uint32_t cpuTypeX86 = 7;
constexpr std::uint32_t cpuTypeX86_64 = 0x1000007;
constexpr std::uint32_t cpuTypeArm64 = 0x100000C;
constexpr std::uint32_t cpuSubtypeArm64e = 2;

const fs::path sparkleFramework = "Contents/Frameworks/Sparkle.framework";

// Each byte is widened before the shift; otherwise it would be promoted to a signed int, which a
// shift by 24 can overflow. The bytes CA FE BA BE give 0xCAFEBABE.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::uint32_t littleEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[0]};
}

/// A descriptor of a regular file, or -1. Opened non-blocking and checked before any read, so a pipe or a
/// device that a bundle names can't hang the reader.
int openRegularFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so the file that was checked is
    // the one that gets read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The whole regular file, or none.
std::optional<std::string> readRegularFile(const fs::path& file) {
    const int fd = openRegularFile(file);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A read interrupted by a signal is repeated, not taken for a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            // Zero marks the end of the file. On an error the bytes read so far are dropped, so a
            // caller doesn't get a partial file.
            return n == 0 ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

/// The file as a dictionary, or none when it is missing, unreadable, no property list or not a dictionary.
std::optional<PlistValue> readDictionary(const fs::path& file) {
    auto bytes = readRegularFile(file);
    if (!bytes)
        return std::nullopt;
    try {
        PlistValue value = PlistSerialization::read(std::string_view(*bytes));
        if (value.dict() == nullptr)
            return std::nullopt;
        return value;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A value of another type counts as absent. A CFBundleVersion stored as the integer 42 gives none,
// which the verifier then reports as missing.
std::optional<std::string> stringValue(const PlistValue& plist, const std::string& key) {
    const PlistValue* value = plist.find(key);
    if (value == nullptr || value->string() == nullptr)
        return std::nullopt;
    return *value->string();
}

// Accepts a true boolean, the number 1 or one of three exact strings. Case matters: "YES" turns it
// on, "yes" doesn't.
bool requiresSignedFeed(const PlistValue* value) {
    if (value == nullptr)
        return false;
    if (const auto* b = value->get<bool>())
        return *b;
    if (const auto* i = value->get<std::int64_t>())
        return *i == 1;
    if (const auto* d = value->get<double>())
        return *d == 1.0;
    if (const auto* s = value->string())
        return *s == "YES" || *s == "1" || *s == "true";
    return false;
}

// A folder that is missing or can't be opened sets the error code and counts as having no entries.
bool hasEntries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

} // namespace

BundleInfo read(const fs::path& bundle) {
    auto plist = readDictionary(bundle / "Contents/Info.plist");
    if (!plist)
        throw BundleReadError::notAnApp(bundle);

    BundleInfo info;
    info.executableName = stringValue(*plist, "CFBundleExecutable");
    // Without an executable name there is no file to look at, and the list stays empty.
    if (info.executableName)
        info.architectures = architectures(bundle / "Contents/MacOS" / *info.executableName);
    info.requiresSignedFeed = requiresSignedFeed(plist->find("SURequireSignedFeed"));
    info.bundleIdentifier = stringValue(*plist, "CFBundleIdentifier");
    info.shortVersion = stringValue(*plist, "CFBundleShortVersionString");
    info.build = stringValue(*plist, "CFBundleVersion");
    info.bundleName = stringValue(*plist, "CFBundleName");
    info.minimumSystemVersion = stringValue(*plist, "LSMinimumSystemVersion");
    info.sparkleVersion = sparkleVersion(bundle);
    info.feedURL = stringValue(*plist, "SUFeedURL");
    info.publicKey = stringValue(*plist, "SUPublicEDKey");
    info.hasSystemExtensions = hasEntries(bundle / "Contents/Library/SystemExtensions");
    auto isOn = [&](std::string_view key) { return SparkleSandbox::isOn(plist->find(std::string(key))); };
    info.sandboxServices.installerLauncher = isOn(SparkleSandbox::installerLauncherKey);
    info.sandboxServices.downloader = isOn(SparkleSandbox::downloaderKey);
    info.sandboxServices.installerConnection = isOn(SparkleSandbox::installerConnectionKey);
    info.sandboxServices.installerStatus = isOn(SparkleSandbox::installerStatusKey);
    info.sparkleXPCServices = sparkleXPCServices(bundle);
    return info;
}

std::vector<std::string> architectures(const fs::path& executable) {
    const int fd = openRegularFile(executable);
    if (fd < 0)
        return {};
    std::array<std::uint8_t, headerReadLimit> header{};
    ssize_t n;
    do {
        n = ::read(fd, header.data(), header.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // Eight bytes hold the magic and the entry count of a universal header; anything shorter is
    // not examined.
    if (n < 8)
        return {};
    const auto count = static_cast<std::size_t>(n);

    const std::uint32_t magic = bigEndian(header.data());
    if (magic == fatMagic || magic == fatMagic64) {
        // Entries follow the 8-byte header and start with type and subtype in both layouts; only
        // their size differs. With 20-byte entries the second one starts at 8 + 1 * 20 = 28.
        const std::size_t stride = magic == fatMagic ? 20 : 32;
        const std::uint32_t entries = bigEndian(header.data() + 4);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t offset = 8 + i * stride;
            // The entry count comes from the file, so the bytes actually read set the limit. With
            // 4096 bytes and 20-byte entries, at most 205 names come out, whatever the count says.
            if (offset + 8 > count)
                break;
            names.push_back(architectureName(bigEndian(header.data() + offset), bigEndian(header.data() + offset + 4)));
        }
        return names;
    }
    // A thin file has one processor type, at offset 4, with its subtype at offset 8, both in
    // little-endian order.
    if (magic == thinMagic32Swapped || magic == thinMagic64Swapped)
        return {architectureName(littleEndian(header.data() + 4), littleEndian(header.data() + 8))};
    return {};
}

std::string architectureName(std::uint32_t cpuType, std::uint32_t cpuSubtype) {
    switch (cpuType) {
    case cpuTypeX86:
        return "i386";
    case cpuTypeX86_64:
        return "x86_64";
    case cpuTypeArm64:
        // The top 8 bits of the subtype carry capabilities, not the kind of processor.
        return (cpuSubtype & 0x00FFFFFF) == cpuSubtypeArm64e ? "arm64e" : "arm64";
    default: {
        // The longest result is "cpu-" with eight hex digits and the closing zero, 13 bytes, so it
        // fits. Type 18 gives "cpu-12".
        char text[16];
        std::snprintf(text, sizeof text, "cpu-%x", cpuType);
        return text;
    }
    }
}

// Tries the current version's folder first, then the unversioned path, then version B. A file that
// can't be read as a dictionary moves the search on.
std::optional<std::string> sparkleVersion(const fs::path& bundle) {
    const fs::path framework = bundle / sparkleFramework;
    for (const char* candidate :
         {"Versions/Current/Resources/Info.plist", "Resources/Info.plist", "Versions/B/Resources/Info.plist"}) {
        auto plist = readDictionary(framework / candidate);
        if (!plist)
            continue;
        // The first readable dictionary decides, even when it has no version.
        if (plist->dict()->empty())
            return std::nullopt;
        return stringValue(*plist, "CFBundleShortVersionString");
    }
    return std::nullopt;
}

std::vector<std::string> sparkleXPCServices(const fs::path& bundle) {
    const fs::path framework = bundle / sparkleFramework;
    // The first folder that opens decides, even when it holds no .xpc entry; later candidates are
    // tried only if opening fails.
    for (const char* candidate : {"Versions/Current/XPCServices", "Versions/B/XPCServices", "XPCServices"}) {
        std::error_code ec;
        fs::directory_iterator it(framework / candidate, ec);
        if (ec)
            continue;
        std::vector<std::string> names;
        // Advancing with an error code keeps a failure from throwing. The loop then ends and the
        // names found so far are kept.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            // The length test keeps the subtraction from wrapping around on short names.
            // "Installer.xpc" becomes "Installer", the form that enabledServices uses and the
            // verifier searches for.
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xpc") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        // Directory order is unspecified, so sorting makes two reads of the same bundle compare
        // equal.
        std::sort(names.begin(), names.end());
        return names;
    }
    return {};
}

} // namespace qm::BundleReader
