// Stand-in for actool, Xcode's asset catalog compiler, for app icons:
//   actool <catalog.xcassets | icon.icon> --compile <dir> --app-icon <name> --output-partial-info-plist <plist>
//          [--platform macosx] [--minimum-deployment-target <v>] [--output-format human-readable-text] [--errors] …
// writes <dir>/<name>.icns (a real icns container of the set's PNG images) and the partial Info.plist naming it.
// A missing icon set or a broken PNG fails with actool's kind of error list on standard error.

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::json::Json;

// One PNG taken into the icon: `data` holds the whole file, which goes into the container
// unchanged, `pixels` is the width read from its header, and `scale` is 1 or 2.
struct Image {
    fs::path file;
    std::string data;
    std::uint32_t pixels = 0;
    int scale = 1;
};

// Returns the exit status 1, so that `main` can report and leave in one statement.
int errors(const std::vector<std::string>& lines) {
    std::cerr << "/* com.apple.actool.errors */\n";
    for (const auto& line : lines)
        std::cerr << line << "\n";
    return 1;
}

// The caller makes sure that four bytes follow `at`. Each goes through unsigned char first, since
// a negative char would sign-extend and set all the higher bits. The bytes 00 00 04 00 give 1024.
std::uint32_t bigEndian(const std::string& data, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

/// Width and height from a PNG's header; none when it isn't one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& data) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // 33 bytes are the signature (8), the first chunk's length and type (8), its 13 bytes of data
    // and its checksum (4), so the reads at 16 and 20 stay inside the string.
    if (data.size() < 33 || data.compare(0, 8, signature) != 0 || data.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto width = bigEndian(data, 16), height = bigEndian(data, 20);
    // Looking for the end chunk's name catches a file that was cut short; neither the chunks
    // between nor their checksums are checked.
    if (width == 0 || height == 0 || data.find("IEND") == std::string::npos)
        return std::nullopt;
    return std::pair{width, height};
}

/// The icns element type for a PNG of this many pixels at this scale.
std::optional<std::string> icnsType(std::uint32_t pixels, int scale) {
    // Keyed by real pixels, not points: a 16-point image at 2x has 32 pixels and is found under
    // {32, 2}.
    static const std::map<std::pair<std::uint32_t, int>, std::string> types{
        {{16, 1}, "icp4"},  {{32, 1}, "icp5"},  {{64, 1}, "icp6"},  {{128, 1}, "ic07"}, {{256, 1}, "ic08"},
        {{512, 1}, "ic09"}, {{32, 2}, "ic11"},  {{64, 2}, "ic12"},  {{256, 2}, "ic13"}, {{512, 2}, "ic14"},
        {{1024, 2}, "ic10"},
    };
    // A 2x image without an entry of its own falls back to the 1x type of the same pixel count:
    // 128 pixels at 2x gives "ic07". A size missing there too, such as 100, has no type.
    auto it = types.find({pixels, scale});
    if (it == types.end())
        it = types.find({pixels, 1});
    if (it == types.end())
        return std::nullopt;
    return it->second;
}

// The braces make a string of exactly four chars, so zero bytes are kept: 1024 becomes 00 00 04
// 00.
std::string bigEndianBytes(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// Both kinds of length count their own 8-byte header. A single image of 100 bytes gives an element
// length of 108 and a file length of 116.
std::string icns(const std::vector<std::pair<std::string, std::string>>& elements) {
    std::string body;
    for (const auto& [type, data] : elements)
        body += type + bigEndianBytes(static_cast<std::uint32_t>(data.size() + 8)) + data;
    return "icns" + bigEndianBytes(static_cast<std::uint32_t>(body.size() + 8)) + body;
}

/// The images of an app icon set, from its Contents.json.
std::optional<std::vector<Image>> iconSetImages(const fs::path& set, std::vector<std::string>& problems) {
    const auto contents = qm::files::readIfPresent(set / "Contents.json");
    const Json json = contents ? Json::parse(*contents, nullptr, false) : Json();
    // A missing file leaves a value that isn't an object, so it ends in the same error as contents
    // of the wrong shape.
    if (!json.is_object() || !json.contains("images") || !json["images"].is_array()) {
        problems.push_back(set.string() + ": error: The app icon set \"" + set.stem().string() +
                           "\" has an unreadable Contents.json.");
        // No result always comes with a recorded problem, which is what makes `main` stop.
        return std::nullopt;
    }
    std::vector<Image> out;
    for (const auto& entry : json["images"]) {
        // A slot without a file name is merely unfilled, so an incomplete set still compiles.
        if (!entry.is_object() || !entry.contains("filename") || !entry["filename"].is_string())
            continue;
        const std::string name = entry["filename"].get<std::string>();
        // Only files of the set itself: a name can't reach outside it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            continue;
        Image image;
        image.file = set / name;
        const auto data = qm::files::readIfPresent(image.file);
        if (!data) {
            // Carrying on after a bad image lets one run report all of them.
            problems.push_back(image.file.string() + ": error: The file \"" + name + "\" couldn't be opened.");
            continue;
        }
        const auto size = pngSize(*data);
        // The element type is chosen from a single side length, so both sides must agree.
        if (!size || size->first != size->second) {
            problems.push_back(image.file.string() + ": error: The image \"" + name +
                               "\" is not a valid square PNG image.");
            continue;
        }
        image.data = *data;
        image.pixels = size->first;
        if (entry.contains("scale") && entry["scale"].is_string() && entry["scale"].get<std::string>() == "2x")
            image.scale = 2;
        out.push_back(std::move(image));
    }
    return out;
}

/// An icon document's largest PNG layer, as a one-image set.
std::vector<Image> iconDocumentImages(const fs::path& document, std::vector<std::string>& problems) {
    std::vector<Image> out;
    std::error_code ec;
    std::vector<fs::path> files;
    // With an error code the walk ends at a folder it can't open instead of throwing, and the
    // files found until then are used.
    for (fs::recursive_directory_iterator it(document, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".png")
            files.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice between equally wide layers the
    // same on every run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto data = qm::files::readIfPresent(file);
        const auto size = data ? pngSize(*data) : std::nullopt;
        if (!size) {
            problems.push_back(file.string() + ": error: The image \"" + file.filename().string() +
                               "\" is not a valid PNG image.");
            continue;
        }
        // Only a strictly wider layer replaces the one held: of widths 256, 512 and 512, the
        // second file stays.
        if (out.empty() || size->first > out.front().pixels)
            out = {{file, *data, size->first, 1}};
    }
    return out;
}

} // namespace

// All checks on the input come before the first write, so a rejected catalog leaves both output
// files as they were.
int main(int argc, char** argv) {
    std::optional<fs::path> source, compileDir, partialPlist;
    std::optional<std::string> iconName;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves `i` past it. An option that ends the command line
        // gets no value and stays unset, which the usage check below catches.
        auto next = [&]() -> std::optional<std::string> {
            return i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt;
        };
        // Options that are ignored must still consume their value, or the "macosx" after
        // --platform would be taken as the source.
        if (a == "--compile")
            compileDir = next();
        else if (a == "--app-icon")
            iconName = next();
        else if (a == "--output-partial-info-plist")
            partialPlist = next();
        else if (a == "--platform" || a == "--minimum-deployment-target" || a == "--output-format" ||
                 a == "--target-device" || a == "--accent-color")
            next();
        else if (a.starts_with("--"))
            continue; // --errors, --warnings, --notices and the like only choose what is reported
        else
            source = a;
    }
    if (!source || !compileDir || !iconName || !partialPlist) {
        std::cerr << "actool: error: usage: actool <catalog> --compile <dir> --app-icon <name> "
                     "--output-partial-info-plist <plist>\n";
        // Differs from the 1 of a failed compile, so a caller can tell a wrong command line from a
        // bad catalog.
        return 64;
    }
    std::error_code ec;
    if (!fs::is_directory(*source, ec))
        return errors({source->string() + ": error: The file \"" + source->filename().string() +
                       "\" couldn't be opened because there is no such file."});
    if (!fs::is_directory(*compileDir, ec))
        return errors({compileDir->string() + ": error: The output folder does not exist."});

    std::vector<std::string> problems;
    std::vector<Image> images;
    if (source->extension() == ".icon") {
        images = iconDocumentImages(*source, problems);
    } else {
        // The set must lie directly in the catalog: the name AppIcon looks for AppIcon.appiconset
        // there and in no subfolder.
        const fs::path set = *source / (*iconName + ".appiconset");
        if (!fs::is_directory(set, ec))
            return errors({source->string() + ": error: None of the input catalogs contained a matching stand-alone "
                                              "icon set or app icon set named  \"" +
                           *iconName + "\"."});
        if (auto found = iconSetImages(set, problems))
            images = std::move(*found);
    }
    // One broken image fails the whole run, even when the others would make an icon.
    if (!problems.empty())
        return errors(problems);
    // Each type goes in once and the first image wins: 128 pixels at 1x and 128 at 2x both map to
    // "ic07", so the later one is dropped. Sizes without a type are passed over silently.
    std::vector<std::pair<std::string, std::string>> elements;
    for (const auto& image : images)
        if (const auto type = icnsType(image.pixels, image.scale))
            if (std::none_of(elements.begin(), elements.end(), [&](const auto& e) { return e.first == *type; }))
                elements.emplace_back(*type, image.data);
    // Also reached when there were no images to begin with, such as a set with only unfilled
    // slots.
    if (elements.empty())
        return errors({source->string() + ": error: The app icon set \"" + *iconName +
                       "\" has no image of a size an icon can hold."});
    try {
        qm::files::writeAtomically(*compileDir / (*iconName + ".icns"), icns(elements));
        qm::files::writeAtomically(*partialPlist,
                                   qm::PlistSerialization::xml(qm::PlistDict{{"CFBundleIconFile", *iconName},
                                                                             {"CFBundleIconName", *iconName}}));
    } catch (const qm::Error& e) {
        return errors({compileDir->string() + ": error: " + e.what()});
    }
    // Printed only once both files are written, so the paths listed here exist.
    std::cout << "/* com.apple.actool.compilation-results */\n"
              << (*compileDir / (*iconName + ".icns")).string() << "\n"
              << partialPlist->string() << "\n";
    return 0;
}
