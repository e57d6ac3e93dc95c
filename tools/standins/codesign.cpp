// Stand-in for codesign. A signature is the manifest of file digests described in support/CodeSignatureManifest:
//   codesign [--force] --sign <identity> [--timestamp[=...]] [--options runtime] [--entitlements <file>] <path>...
//   codesign --verify [--deep] [--strict] [--verbose[=N]] <path>
//   codesign -d [--verbose=N] <path>                    (the display goes to standard error, as with the real tool)
//   codesign -d --entitlements - [--xml] <path>         (the entitlements as an XML property list on standard output)
// An identity is a certificate name, "-" for ad hoc, or the 40-digit SHA-1 of a certificate in the signing
// identities folder of the data folder (the keychain here), which then signs under that certificate's name.
// Exit 0 on success, 1 when a signature is missing, damaged or doesn't match, 2 for bad usage.

#include "support/CodeSignatureManifest.hpp"
#include "support/NotaryTicket.hpp"

#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::standins;
namespace fs = std::filesystem;

// Sign leaves this bit out of the stored manifest. Display adds it when the manifest says it is ad
// hoc, and flagsText turns it into the word "adhoc".
constexpr std::int64_t adhocFlag = 0x2;

// Filled once by parse and read-only from then on: main hands the same object to sign, verify or
// display for every path, so nothing found out about one path may be kept here.
struct Options {
    enum class Mode { none, sign, verify, display };
    Mode mode = Mode::none;
    std::string identity;
    bool force = false;
    bool timestamp = false;
    bool runtime = false;
    bool strict = false;
    // Above 0, sign and verify report success, which is otherwise silent. Display adds its hash
    // details from 2 upwards.
    int verbose = 0;
    std::optional<std::string> entitlements; ///< input file when signing, output ("-" or file) when displaying
    std::vector<fs::path> paths;
};

// Prints the reason and the accepted forms to standard error. The 2 it returns becomes the exit
// status, since main returns the result directly.
int usage(const std::string& why) {
    std::cerr << "codesign: " << why << "\n"
              << "Usage: codesign -s identity [-fv*] [-o flags] [--entitlements file] [--timestamp] path ...\n"
              << "       codesign -v [-R requirement] [-v*] [--deep] [--strict] path ...\n"
              << "       codesign -d [options] path ...\n";
    return 2;
}

// Naming the same operation twice is harmless, but a second, different one throws. With "-d --sign
// X" the mode is display when --sign arrives, so parsing stops there.
void setMode(Options& o, Options::Mode mode) {
    if (o.mode != Options::Mode::none && o.mode != mode)
        throw StandinError("only one operation may be given");
    o.mode = mode;
}

// Splits a comma-separated list and sets a field for each known flag. Unknown flags throw, so a
// signature is not made without something the caller asked for.
void addOptions(Options& o, const std::string& list) {
    std::size_t start = 0;
    // The test is <= so that an empty last piece gets its own pass. For "runtime," the first pass
    // ends at 7 and start becomes 8, the size of the list. The second pass finds an empty flag,
    // which is skipped, and start becomes 9, which ends the loop. An empty list takes one such
    // pass.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string flag = list.substr(start, end - start);
        if (flag == "runtime")
            o.runtime = true;
        else if (!flag.empty())
            throw StandinError("unsupported option flag " + flag);
        start = end + 1;
    }
}

// Goes through the arguments once, from left to right, so options and paths may be mixed. Later
// settings of the same field win, except the mode, where setMode refuses a change. Whether there
// is an operation and a path at all is left to main.
Options parse(int argc, char** argv) {
    Options o;
    // Takes the argument after the current option and moves the loop's own index past it, which is
    // why i comes by reference. The value is taken whatever it looks like, so "--sign -" and
    // "--entitlements -" work although a lone "-" is refused as an argument of its own.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            throw StandinError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-s" || a == "--sign") {
            setMode(o, Options::Mode::sign);
            o.identity = value(i);
        } else if (a == "-f" || a == "--force") {
            o.force = true;
        } else if (a == "--timestamp" || (a.rfind("--timestamp=", 0) == 0 && a != "--timestamp=none")) {
            // A timestamp server given after "=" is accepted but not used; sign takes the time
            // from this machine's clock. The "none" form is kept out of this branch because it has
            // the same prefix.
            o.timestamp = true;
        } else if (a == "--timestamp=none") {
            o.timestamp = false;
        } else if (a == "-o" || a == "--options") {
            addOptions(o, value(i));
        } else if (a.rfind("--options=", 0) == 0) {
            addOptions(o, a.substr(10));
        } else if (a == "--entitlements") {
            o.entitlements = value(i);
        } else if (a == "--verify") {
            setMode(o, Options::Mode::verify);
        } else if (a == "--display") {
            setMode(o, Options::Mode::display);
        } else if (a == "--deep" || a == "--xml") {
            // Nested code is covered by the one manifest; the entitlements are always printed as XML.
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--verbose") {
            // The bare option raises the level to at least 1 and keeps a higher one, whereas
            // --verbose=N replaces whatever was set before. Text that is not a number counts as 0
            // there, as atoi reads it.
            o.verbose = std::max(o.verbose, 1);
        } else if (a.rfind("--verbose=", 0) == 0) {
            // The prefix "--verbose=" is 10 characters long, so the number starts at index 10.
            o.verbose = std::atoi(a.c_str() + 10);
        } else if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find_first_not_of("dvf", 1) == std::string::npos) {
            // Short letters combine: the first v is --verify unless d is there, every further v adds verbosity.
            bool sawVerify = false;
            // In "-dvv" the d selects display and each v then adds one, giving verbosity 2. In
            // "-vv" the first v selects verify and the second gives verbosity 1. After "--sign X"
            // the mode is already set, so a v there counts as verbosity from the start.
            for (std::size_t k = 1; k < a.size(); ++k) {
                if (a[k] == 'd') {
                    setMode(o, Options::Mode::display);
                } else if (a[k] == 'f') {
                    o.force = true;
                } else if (o.mode == Options::Mode::display || o.mode == Options::Mode::sign || sawVerify) {
                    ++o.verbose;
                } else {
                    setMode(o, Options::Mode::verify);
                    sawVerify = true;
                }
            }
        } else if (!a.empty() && a[0] == '-') {
            // This test has to come after all known options, and before the paths, so that a
            // mistyped option is reported and not taken for a file name.
            throw StandinError("unrecognized option " + a);
        } else {
            o.paths.emplace_back(a);
        }
    }
    return o;
}

/// The team of a certificate name such as "Developer ID Application: Example Maker (ABCDE12345)".
std::optional<std::string> teamOf(const std::string& identity) {
    // The name must end in "(", ten characters and ")", which makes 12, and 13 is the least length
    // because something has to stand before them. Counted from the end, the team starts 11
    // characters back and the opening bracket is 12 back. In the example above this gives
    // ABCDE12345. Names of another shape have no team.
    if (identity.size() < 13 || identity.back() != ')')
        return std::nullopt;
    const std::string team = identity.substr(identity.size() - 11, 10);
    if (identity[identity.size() - 12] != '(')
        return std::nullopt;
    // The cast matters for names with bytes outside ASCII: isalnum is undefined for negative
    // values other than EOF, and char may be signed.
    for (char c : team)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    return team;
}

// The chain shown by display, from the signing certificate up to the root. It is derived from the
// prefix of the name alone and no certificate is consulted. A name with no known prefix stands by
// itself, as a self-signed certificate would.
std::vector<std::string> authoritiesOf(const std::string& identity) {
    if (identity.rfind("Developer ID Application: ", 0) == 0)
        return {identity, "Developer ID Certification Authority", "Apple Root CA"};
    for (const char* prefix : {"Apple Development: ", "Apple Distribution: ", "Mac Developer: "})
        if (identity.rfind(prefix, 0) == 0)
            return {identity, "Apple Worldwide Developer Relations Certification Authority", "Apple Root CA"};
    return {identity};
}

// Upper and lower case digits both pass, which is why signingName compares without regard to case.
bool isSha1(const std::string& text) {
    return text.size() == 40 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

/// The name an identity signs under: a SHA-1 is looked up among this machine's certificates, as in a keychain;
/// none when no certificate has it.
std::optional<std::string> signingName(const std::string& identity) {
    // Anything that is not 40 hex digits is taken to be a name already and comes back unchanged,
    // "-" included. Such names are not checked against the certificates.
    if (!isSha1(identity))
        return identity;
    const fs::path folder = KeychainSigningIdentities::identitiesFolder(Paths::current().dataFolder());
    std::error_code ec;
    // The error-code forms keep a missing identities folder from throwing: ec is then set, the
    // loop doesn't run and the identity counts as not found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // The size is checked before reading, so a large stray file in the folder is not loaded.
        // If the size can't be determined, file_size returns the largest possible value and the
        // file is skipped as well.
        if (!it->is_regular_file(statError) || it->file_size(statError) > KeychainSigningIdentities::maximumFileSize ||
            statError)
            continue;
        // A file that can't be read or holds no certificate is passed over, so other files in the
        // folder don't stop the search.
        const auto bytes = files::readIfPresent(it->path());
        const auto certificate = bytes ? KeychainSigningIdentities::readCertificate(*bytes) : std::nullopt;
        if (certificate && strcasecmp(certificate->sha1.c_str(), identity.c_str()) == 0)
            return certificate->name;
    }
    return std::nullopt;
}

// A value returned here is known to be a dictionary, which display relies on when it counts the
// entries. A missing, unreadable or differently shaped Info.plist gives none, so a bundle can
// still be displayed without it.
std::optional<PlistValue> infoPlist(const fs::path& bundle) {
    try {
        PlistValue value = PlistSerialization::readFile(bundle / "Contents" / "Info.plist");
        if (value.dict() != nullptr)
            return value;
    } catch (const Error&) {
    }
    return std::nullopt;
}

// No property list, no such key and a value that isn't a string all give the same empty string, so
// callers need just one test before they fall back.
std::string stringIn(const std::optional<PlistValue>& plist, const std::string& key) {
    if (!plist)
        return {};
    const PlistValue* value = plist->find(key);
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
}

std::string nowIso() {
    return time::iso8601Seconds(time::toTimestamp(std::chrono::system_clock::now()));
}

/// "Dec 16, 2026 at 4:06:23 AM", the way the real tool prints dates.
std::string displayDate(const std::string& iso) {
    try {
        // The time is broken down in UTC, so the text doesn't depend on the time zone of the
        // machine. A date that can't be parsed is shown as it was stored.
        const std::time_t seconds = static_cast<std::time_t>(time::unixSeconds(time::parseIso8601(iso)));
        std::tm parts{};
        gmtime_r(&seconds, &parts);
        // Day and hour without a leading zero.
        char month[8];
        std::strftime(month, sizeof month, "%b", &parts);
        // Changes to a 12-hour clock: 0 and 12 both become 12, and 16 becomes 4. AM or PM is then
        // chosen from the 24-hour value.
        const int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
        char text[64];
        std::snprintf(text, sizeof text, "%s %d, %d at %d:%02d:%02d %s", month, parts.tm_mday, parts.tm_year + 1900,
                      hour, parts.tm_min, parts.tm_sec, parts.tm_hour < 12 ? "AM" : "PM");
        return text;
    } catch (const Error&) {
        return iso;
    }
}

// Gives the number in hex with the known names in brackets. 0x2 becomes "0x2(adhoc)" and 0 becomes
// "0x0(none)". Bits without a name show up in the number alone.
std::string flagsText(std::int64_t flags) {
    std::vector<std::string> names;
    if (flags & adhocFlag)
        names.emplace_back("adhoc");
    if (flags & CodeSignatureManifest::runtimeFlag)
        names.emplace_back("runtime");
    std::string joined;
    for (const auto& n : names)
        joined += (joined.empty() ? "" : ",") + n;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(flags));
    return std::string(hex) + "(" + (joined.empty() ? "none" : joined) + ")";
}

// Reading and writing the property list again means that the manifest holds XML in one form, so
// display can print the stored text as it is. A file that parses but isn't a dictionary throws,
// which ends the run before the path is touched.
std::string entitlementsXml(const fs::path& file) {
    const PlistValue value = PlistSerialization::read(std::string_view(files::read(file)));
    if (value.dict() == nullptr)
        throw StandinError(file.string() + ": the entitlements are not a dictionary");
    return PlistSerialization::xml(value);
}

// Everything that can be settled without the path comes first: identity, team, time, flags and
// entitlements. A wrong identity or bad entitlements therefore leave the file or bundle as it was.
// Only then is the manifest completed with digests and stored, inside a bundle or as part of a
// flat file.
int sign(const Options& o, const fs::path& path) {
    const auto name = o.identity.empty() ? std::nullopt : signingName(o.identity);
    if (!name) {
        std::cerr << "error: The specified item could not be found in the keychain.\n";
        return 1;
    }
    CodeSignatureManifest manifest;
    manifest.identity = *name;
    // An ad hoc signature has no certificate behind it, so it gets neither a team nor a timestamp,
    // even when --timestamp was given.
    if (!manifest.isAdHoc()) {
        manifest.team = teamOf(manifest.identity);
        if (o.timestamp)
            manifest.timestamp = nowIso();
    }
    if (o.runtime)
        manifest.flags |= CodeSignatureManifest::runtimeFlag;
    if (o.entitlements)
        manifest.entitlements = entitlementsXml(*o.entitlements);

    if (fs::is_directory(path)) {
        if (!o.force && CodeSignatureManifest::readBundle(path)) {
            std::cerr << path.string() << ": is already signed\n";
            return 1;
        }
        // A new signature drops a stapled ticket, which named the old one.
        std::error_code ec;
        // The removal comes before the digests are taken, so they describe the bundle without the
        // old ticket. The error is ignored because most often there is no ticket to remove.
        fs::remove(path / "Contents" / "CodeResources", ec);
        // Digests and links are gathered before writeBundle stores the manifest, so they show the
        // state of the bundle from before that write.
        manifest.files = CodeSignatureManifest::digestBundle(path);
        manifest.links = CodeSignatureManifest::linksOfBundle(path);
        manifest.writeBundle(path);
    } else if (fs::is_regular_file(path)) {
        FlatFile flat = FlatFile::read(path);
        if (!o.force && flat.signatureJson) {
            std::cerr << path.string() << ": is already signed\n";
            return 1;
        }
        // A flat file has one digest for its whole content, kept under the empty name, where
        // verify looks it up. It covers the content alone and not the signature or the ticket,
        // which are separate fields and are replaced just below.
        manifest.files[""] = sha256Hex(flat.content);
        flat.signatureJson = manifest.toJson();
        flat.ticket.reset();
        flat.write(path);
    } else {
        std::cerr << path.string() << ": No such file or directory\n";
        return 1;
    }
    if (o.verbose > 0)
        std::cerr << path.string() << ": signed " << (fs::is_directory(path) ? "app bundle" : "generic") << "\n";
    return 0;
}

/// The signature, or none after printing why there is none.
std::optional<CodeSignatureManifest> signatureOf(const fs::path& path, std::string* content) {
    std::optional<CodeSignatureManifest> manifest;
    if (fs::is_directory(path)) {
        manifest = CodeSignatureManifest::readBundle(path);
    } else if (fs::is_regular_file(path)) {
        // The signature is taken first and the content moved out afterwards, which spares a copy
        // of what may be a large image. Display passes null because it has no use for the content.
        FlatFile flat = FlatFile::read(path);
        manifest = flat.signature();
        if (content != nullptr)
            *content = std::move(flat.content);
    } else {
        std::cerr << path.string() << ": No such file or directory\n";
        return std::nullopt;
    }
    if (!manifest)
        std::cerr << path.string() << ": code object is not signed at all\n";
    return manifest;
}

/// Links that point out of the bundle, which a strict check refuses.
std::optional<fs::path> escapingLink(const fs::path& bundle) {
    // The check compares paths as text and doesn't need the targets to exist. Both sides are
    // normalized so that ".." steps are worked out before comparing.
    const fs::path root = bundle.lexically_normal();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(bundle, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink())
            continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        // An absolute target is refused even if it leads back into the bundle, since it would
        // break as soon as the bundle is moved. A link that can't be read is reported too.
        if (ec || target.is_absolute())
            return it->path();
        // A relative target counts from the folder that holds the link. In
        // B.app/Contents/Frameworks a link to ../../../x resolves to x, which seen from B.app is
        // ../x, so it is reported. A link to ../Resources/x becomes Contents/Resources/x and
        // passes.
        const fs::path resolved = (it->path().parent_path() / target).lexically_normal();
        const fs::path inside = resolved.lexically_relative(root);
        if (inside.empty() || *inside.begin() == "..")
            return it->path();
    }
    return std::nullopt;
}

// Compares what is on disk with the manifest and returns 1 at the first kind of failure. With
// --strict the links of a bundle are checked before the digests, so an escaping link is reported
// even when it was sealed that way.
int verify(const Options& o, const fs::path& path) {
    std::string content;
    auto manifest = signatureOf(path, &content);
    if (!manifest)
        return 1;
    if (fs::is_directory(path)) {
        if (o.strict) {
            if (auto link = escapingLink(path)) {
                std::cerr << path.string() << ": invalid destination for symbolic link in bundle\n"
                          << "In symlink: " << link->string() << "\n";
                return 1;
            }
        }
        const auto differing = manifest->mismatches(path);
        if (!differing.empty()) {
            // Both lists are built again just to word the messages. Links are merged with the
            // files on either side, because a name in differing may be one or the other.
            auto now = CodeSignatureManifest::digestBundle(path);
            now.merge(CodeSignatureManifest::linksOfBundle(path));
            auto sealed = manifest->files;
            if (manifest->links)
                sealed.insert(manifest->links->begin(), manifest->links->end());
            std::cerr << path.string() << ": a sealed resource is missing or invalid\n";
            for (const auto& file : differing) {
                // The order of the tests gives the wording. With a and b sealed and b and c on
                // disk, a is missing, c was added, and b can only have been modified, since it is
                // in both lists.
                const char* what = !now.contains(file)      ? "file missing: "
                                   : !sealed.contains(file) ? "file added: "
                                                            : "file modified: ";
                std::cerr << what << (path / file).string() << "\n";
            }
            return 1;
        }
    } else {
        auto digest = manifest->files.find("");
        // A manifest without the entry under the empty name, such as one made for a bundle, fails
        // here in the same way as a wrong digest.
        if (digest == manifest->files.end() || digest->second != sha256Hex(content)) {
            std::cerr << path.string() << ": invalid signature (code or signature have been modified)\n";
            return 1;
        }
    }
    if (o.verbose > 0)
        std::cerr << path.string() << ": valid on disk\n"
                  << path.string() << ": satisfies its Designated Requirement\n";
    return 0;
}

// Names the kind of code from the first bytes of the main executable. CA FE at the start means
// universal, any other file of four bytes or more counts as thin, and a missing or shorter one
// leaves plain "bundle". Whatever is not a folder is called a disk image.
std::string formatOf(const fs::path& path, const std::optional<PlistValue>& info) {
    if (!fs::is_directory(path))
        return "disk image";
    const std::string executable = stringIn(info, "CFBundleExecutable");
    std::string bytes;
    if (!executable.empty())
        bytes = files::readIfPresent(path / "Contents" / "MacOS" / executable).value_or("");
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xCA &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return "app bundle with Mach-O universal";
    if (bytes.size() >= 4)
        return "app bundle with Mach-O thin";
    return "bundle";
}

// Describes the signature without checking it: a changed file still displays, and finding the
// change is left to verify. With --entitlements the entitlements are the whole result and the
// description is left out.
int display(const Options& o, const fs::path& path) {
    auto manifest = signatureOf(path, nullptr);
    if (!manifest)
        return 1;
    const bool bundle = fs::is_directory(path);
    const auto info = bundle ? infoPlist(path) : std::nullopt;

    if (o.entitlements) {
        // This goes to standard error so that standard output holds the XML and nothing else,
        // ready to be piped into a parser. A signature without entitlements gives empty output and
        // still succeeds.
        std::cerr << "Executable=" << path.string() << "\n";
        const std::string xml = manifest->entitlements.value_or("");
        if (*o.entitlements == "-" || *o.entitlements == ":-")
            std::cout << xml;
        else
            files::writeAtomically(*o.entitlements, xml);
        return 0;
    }

    std::string identifier = bundle ? stringIn(info, "CFBundleIdentifier") : std::string();
    // Without a bundle identifier the file name minus its extension is used, so Example.dmg is
    // shown as Example.
    if (identifier.empty())
        identifier = path.stem().string();
    const std::string executable = stringIn(info, "CFBundleExecutable");
    const std::int64_t flags = manifest->flags | (manifest->isAdHoc() ? adhocFlag : 0);
    // The fallback has 64 zeros, the length of a SHA-256 in hex, so cutting out the first 40
    // characters works in either case.
    const std::string cdhash = NotaryTicket::cdhashOf(path).value_or(std::string(64, '0'));

    std::ostream& out = std::cerr;
    out << "Executable="
        << (bundle && !executable.empty() ? (path / "Contents" / "MacOS" / executable).string() : path.string())
        << "\n";
    out << "Identifier=" << identifier << "\n";
    out << "Format=" << formatOf(path, info) << "\n";
    // The size shown is computed from the number of sealed files: three files give 400 + 32 * 3 =
    // 496. Links are held apart from the files and are not counted.
    out << "CodeDirectory v=20500 size=" << 400 + 32 * manifest->files.size() << " flags=" << flagsText(flags)
        << " hashes=" << manifest->files.size() << "+7 location=embedded\n";
    if (o.verbose >= 2) {
        out << "Hash type=sha256 size=32\n";
        out << "CandidateCDHash sha256=" << cdhash.substr(0, 40) << "\n";
        out << "CandidateCDHashFull sha256=" << cdhash << "\n";
        out << "Hash choices=sha256\n";
    }
    out << "CDHash=" << cdhash.substr(0, 40) << "\n";
    if (manifest->isAdHoc()) {
        out << "Signature=adhoc\n";
    } else {
        out << "Signature size=9046\n";
        for (const auto& authority : authoritiesOf(manifest->identity))
            out << "Authority=" << authority << "\n";
        if (manifest->timestamp)
            out << "Timestamp=" << displayDate(*manifest->timestamp) << "\n";
        else
            out << "Signed Time=" << displayDate(nowIso()) << "\n";
    }
    // Calling dict() without a null check is fine here, because infoPlist returns nothing but
    // dictionaries. A disk image has no info and gets neither line.
    if (info)
        out << "Info.plist entries=" << info->dict()->size() << "\n";
    else if (bundle)
        out << "Info.plist=not bound\n";
    out << "TeamIdentifier=" << manifest->team.value_or("not set") << "\n";
    if (manifest->flags & CodeSignatureManifest::runtimeFlag)
        out << "Runtime Version=14.0.0\n";
    if (bundle)
        out << "Sealed Resources version=2 rules=13 files=" << manifest->files.size() << "\n";
    out << "Internal requirements count=" << (manifest->isAdHoc() ? 0 : 1)
        << " size=" << (manifest->isAdHoc() ? 12 : 180) << "\n";
    return 0;
}

} // namespace

// Parses everything first, so a bad option stops the run before any path is touched. The paths are
// then handled one by one in the order given.
int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        if (o.mode == Options::Mode::none)
            return usage("no operation given");
        if (o.paths.empty())
            return usage("no path given");
        int status = 0;
        for (const auto& path : o.paths) {
            int s = 0;
            switch (o.mode) {
            case Options::Mode::sign:
                s = sign(o, path);
                break;
            case Options::Mode::verify:
                s = verify(o, path);
                break;
            case Options::Mode::display:
                s = display(o, path);
                break;
            case Options::Mode::none:
                break;
            }
            // A failed path doesn't stop the ones after it, and a later success doesn't hide the
            // failure. An exception is different: it leaves the loop, and the remaining paths are
            // not handled.
            if (s != 0)
                status = s;
        }
        return status;
    } catch (const std::exception& e) {
        std::cerr << "codesign: " << e.what() << "\n";
        return 1;
    }
}
