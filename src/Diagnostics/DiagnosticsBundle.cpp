/*
 * Gathers logs, app data and recent jobs into named entries and packs them into a zip. collect
 * reads the files and passes their text through scrub, with JSON files first losing their stripped
 * keys in sanitizedEntry; it skips what it can't read. write then lays the entries out in a
 * temporary folder, zips that folder and, unlike collect, reports failures by throwing. Text must
 * be cleaned before it reaches write, which packs the bytes unchanged.
 */
#include "Diagnostics/DiagnosticsBundle.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Platform/Zip/Zip.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>

namespace qm {
namespace {

namespace fs = std::filesystem;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

/// The text as UTF-16 through ICU; none when it isn't valid UTF-8 and no substitute is allowed.
std::optional<std::u16string> utf16(std::string_view text, bool substitute) {
    // UTF-16 never needs more units than the UTF-8 text has bytes; the extra one leaves room for
    // ICU's terminator.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), substitute ? 0xFFFD : U_SENTINEL, &substitutions, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool isValidUtf8(std::string_view text) {
    return utf16(text, false).has_value();
}

/// Invalid sequences become U+FFFD.
std::string repairedUtf8(std::string_view text) {
    if (isValidUtf8(text))
        return std::string(text);
    auto wide = utf16(text, true);
    if (!wide)
        return {};
    // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair four for its two
    // units, so this always has room, terminator included.
    std::string out(wide->size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(wide->data()),
                static_cast<int32_t>(wide->size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

/// Replaces every occurrence of `home` with "~", wherever it stands, so the user's folder name never reaches the zip.
void shortenHome(std::string& text, const std::string& home) {
    // With the home "/home/ann", "/home/ann/x" becomes "~/x". `home` must not be empty: find would
    // match without moving `from` on, and the loop would never end. scrub returns early in that
    // case.
    std::string out;
    std::size_t from = 0;
    std::size_t at;
    while ((at = text.find(home, from)) != std::string::npos) {
        out.append(text, from, at - from);
        out += '~';
        from = at + home.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// Gives the paths in no particular order, so a caller that needs one must sort. A missing folder
// gives an empty list, and so does an error partway through, which discards the items already
// read.
std::vector<fs::path> listing(const fs::path& folder) {
    std::vector<fs::path> items;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        items.push_back(it->path());
    if (ec)
        return {};
    return items;
}

bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    // Whole components are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

// Owns a temporary folder with a random name, so two exports at once don't share one. The
// destructor deletes it with its contents, also when write throws; copying is barred because the
// first copy destroyed would delete the folder under the other.
class StagingFolder final {
public:
    StagingFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        path_ = base / ("Quillmark-diagnostics-" + Uuid::random().text());
        files::createPrivateFolder(path_);
    }
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

std::string DiagnosticsBundle::scrub(std::string_view text, std::string_view home) {
    std::string out = Redactor::redact(text);
    std::string plain(home);
    // "/home/ann/" becomes "/home/ann", so the folder is also found where no slash follows. The
    // size test leaves a lone "/" for the check below.
    while (plain.size() > 1 && plain.back() == '/')
        plain.pop_back();
    // An empty home or "/" would turn every path into "~".
    if (plain.empty() || plain == "/")
        return out;
    // JSON may write "/" as "\/", so the home is also searched for in that form: "/home/ann" as
    // "\/home\/ann".
    std::string escaped;
    for (char c : plain)
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    shortenHome(out, plain);
    shortenHome(out, escaped);
    return out;
}

// Builds a copy by recursion through objects and arrays, so a stripped key is dropped at any depth
// together with everything below it. Other values come back unchanged.
json::Json DiagnosticsBundle::stripKeys(const json::Json& value) {
    if (value.is_object()) {
        json::Json out = json::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (std::find(strippedKeys.begin(), strippedKeys.end(), it.key()) != strippedKeys.end())
                continue;
            out[it.key()] = stripKeys(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        json::Json out = json::Json::array();
        for (const auto& element : value)
            out.push_back(stripKeys(element));
        return out;
    }
    return value;
}

std::optional<DiagnosticsBundle::Entry> DiagnosticsBundle::sanitizedEntry(const fs::path& file, std::string name,
                                                                          std::string_view home) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        return std::nullopt;
    auto bytes = files::readIfPresent(file);
    if (!bytes)
        return std::nullopt;
    // The fallback for content that isn't JSON; the parser below still gets the original bytes.
    std::string text = repairedUtf8(*bytes);
    try {
        auto value = json::parse(*bytes);
        // A bare value such as 42 parses too, but has no keys to strip and keeps its original
        // text.
        if (value.is_object() || value.is_array())
            text = json::pretty(stripKeys(value));
    } catch (const std::exception&) {
        // Not JSON: packed as its text.
    }
    // Scrubbing comes last, so it works on the exact text that is packed, after pretty-printing.
    return Entry{std::move(name), bytesOf(scrub(text, home))};
}

std::vector<DiagnosticsBundle::Entry> DiagnosticsBundle::collect(const std::optional<fs::path>& logsDirectory,
                                                                 const fs::path& dataRoot, std::string_view summary,
                                                                 std::string_view home) {
    std::vector<Entry> entries;
    try {
        // Added first, so the summary leads the entries even when a later step fails.
        entries.push_back({"summary.txt", bytesOf(scrub(summary, home))});

        if (logsDirectory) {
            auto logs = listing(*logsDirectory);
            // Sorting puts "quillmark.1.jsonl" before "quillmark.jsonl", so the older generation
            // comes first; both have the extension ".jsonl" tested below.
            std::sort(logs.begin(), logs.end(),
                      [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
            for (const auto& log : logs) {
                std::error_code ec;
                if (log.extension() != ".jsonl" || fs::is_directory(log, ec))
                    continue;
                auto text = files::readIfPresent(log);
                // A log that isn't valid UTF-8 is left out whole, whereas sanitizedEntry repairs
                // such text.
                if (!text || !isValidUtf8(*text))
                    continue;
                entries.push_back({"logs/" + log.filename().string(), bytesOf(scrub(*text, home))});
            }
        }

        auto add = [&](std::optional<Entry> entry) {
            if (entry)
                entries.push_back(std::move(*entry));
        };
        // A folder without one of these files simply adds no entry for it, because sanitizedEntry
        // returns none.
        for (const auto& project : listing(dataRoot / "projects")) {
            std::string folder = project.filename().string();
            add(sanitizedEntry(project / "project.json", "apps/" + folder + "/project.json", home));
            add(sanitizedEntry(project / "imported-feed.json", "apps/" + folder + "/imported-feed.json", home));
            for (const auto& release : listing(project / "releases"))
                add(sanitizedEntry(release / "release.json",
                                   "apps/" + folder + "/releases/" + release.filename().string() + ".json", home));
        }

        struct Job {
            fs::path file;
            fs::file_time_type modified;
        };
        std::vector<Job> jobs;
        for (const auto& folder : listing(dataRoot / "jobs")) {
            std::error_code ec;
            fs::path file = folder / "job.json";
            if (!fs::exists(file, ec))
                continue;
            auto modified = fs::last_write_time(file, ec);
            // A job whose time can't be read counts as the oldest, so it is among the first to
            // fall to the limit.
            jobs.push_back({file, ec ? fs::file_time_type::min() : modified});
        }
        // Newest first, so the cut to jobLimit drops the oldest jobs; equal times keep their
        // listing order.
        std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.modified > b.modified; });
        if (jobs.size() > jobLimit)
            jobs.resize(jobLimit);
        // The job's folder names the entry: "jobs/a1/job.json" is packed as "jobs/a1.json".
        for (const auto& job : jobs)
            add(sanitizedEntry(job.file, "jobs/" + job.file.parent_path().filename().string() + ".json", home));
    } catch (const std::exception&) {
        // Collecting never fails; what was gathered so far is packed.
    }
    return entries;
}

void DiagnosticsBundle::write(const std::vector<Entry>& entries, const fs::path& zipFile) {
    // "report.zip" gives "report", which names the folder inside the staging area and is passed on
    // to zip::create. A stem that can't serve as a folder name is replaced.
    std::string top = zipFile.stem().string();
    if (top.empty() || top == "." || top == "..")
        top = "Diagnostics";

    // Must stay alive until zip::create has returned, since its destructor removes the files being
    // packed.
    StagingFolder staging;
    fs::path root = staging.path() / top;
    files::createPrivateFolder(root);
    for (const auto& entry : entries) {
        // Names come from folder names in the data folder; none may lead out of the staging folder.
        if (!isSafeEntryName(entry.name))
            throw DiagnosticsError("The diagnostics entry “" + entry.name + "” can't be written.");
        fs::path file = root / entry.name;
        std::error_code ec;
        // Entry names carry subfolders, as in "logs/quillmark.jsonl", which must exist before the
        // file is written; a folder that is already there is no error.
        fs::create_directories(file.parent_path(), ec);
        if (ec)
            throw FileError(text::sentence("Couldn't create the folder “{}”: ", file.parent_path().string()) +
                            ec.message() + ".");
        files::writeAtomically(
            file, std::string_view(reinterpret_cast<const char*>(entry.contents.data()), entry.contents.size()));
    }

    std::error_code ec;
    // An earlier zip is removed only once the entries are staged, so a refused name or a failed
    // write above leaves it in place.
    fs::remove(zipFile, ec);
    try {
        zip::create(root, zipFile, top);
    } catch (const ZipError&) {
        // Callers see a ZipError as a DiagnosticsError; other exceptions pass through unchanged.
        throw DiagnosticsError("The zip couldn't be written.");
    }
}

} // namespace qm
