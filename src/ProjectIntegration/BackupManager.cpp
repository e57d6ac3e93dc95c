#include "ProjectIntegration/BackupManager.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ReleaseCore/Records/Constants.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr const char* writtenFile = "written.json";
/// Beside a backup whose change Quillmark undid.
constexpr const char* undoneFile = "undone";

[[noreturn]] void fail(const fs::path& path, std::string_view what, int error) {
    throw FileError(text::sentence("Couldn't {} “{}”: ", what, path.string()) + std::generic_category().message(error) +
                    ".");
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// One path component that names a file inside the backup folder.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

/// Why a manifest read from folder `name` can't be trusted; empty when it can.
std::string problemWith(const BackupRecord& record, const std::string& name) {
    if (record.id != name)
        return "its id is not its folder's name";
    if (!BackupManager::isBackupID(record.id))
        return "its id is not a backup id";
    for (const auto& entry : record.entries) {
        if (entry.backupFilename && !isPlainFileName(*entry.backupFilename))
            return "a copy's name is not a plain file name";
        if (!fs::path(entry.originalPath).is_absolute())
            return "a file's path is not absolute";
    }
    return {};
}

/// Copies a file with its content, permissions and modification date (so the copy looks like the file it was);
/// fails when the target exists.
void copyFile(const fs::path& from, const fs::path& to) {
    if (const auto error = files::copyFile(from, to, files::CopiedDate::kept))
        fail(from, "back up", error.value());
}

} // namespace

BackupManager::BackupManager(fs::path root, DiagnosticLog log) : root_(std::move(root)), log_(std::move(log)) {}

std::string BackupManager::folderName(Timestamp date) {
    const auto millis = date.time_since_epoch().count();
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::int64_t fraction = millis % 1000;
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction));
    return text;
}

bool BackupManager::isBackupID(std::string_view id) {
    // yyyyMMdd-HHmmss-SSS, optionally followed by -NN for a second backup in the same millisecond.
    if (id.size() != 19 && id.size() != 22)
        return false;
    if (id[8] != '-' || id[15] != '-')
        return false;
    if (!allDigits(id.substr(0, 8)) || !allDigits(id.substr(9, 6)) || !allDigits(id.substr(16, 3)))
        return false;
    return id.size() == 19 || (id[19] == '-' && allDigits(id.substr(20, 2)));
}

BackupRecord BackupManager::backUp(const std::vector<fs::path>& files, const std::vector<fs::path>& createdFiles,
                                   const std::string& reason, Timestamp date,
                                   const std::optional<std::map<std::string, std::string>>& written) const {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec)
        fail(root_, "create the folder", ec.value());

    // Each backup gets a folder of its own, made exclusively: a second backup in the same millisecond gets a
    // numbered suffix rather than mixing its copies into the first.
    const std::string base = folderName(date);
    std::string name = base;
    for (int suffix = 1;; ++suffix) {
        if (::mkdir((root_ / name).c_str(), 0755) == 0)
            break;
        if (errno != EEXIST || suffix > 99)
            fail(root_ / name, "create the folder", errno);
        char text[8];
        std::snprintf(text, sizeof text, "-%02d", suffix);
        name = base + text;
    }
    const fs::path folder = root_ / name;

    BackupRecord record;
    record.id = name;
    record.createdAt = date;
    record.reason = reason;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string copyName = std::to_string(i) + "-" + files[i].filename().string();
        copyFile(files[i], folder / copyName);
        record.entries.push_back({files[i].string(), copyName});
    }
    for (const auto& created : createdFiles)
        record.entries.push_back({created.string(), std::nullopt});

    // The manifest goes last: a backup listed without its record of what was written would be judged like an old
    // one, and a quit before the change is written would leave an undo that throws a later edit away.
    if (written)
        recordWritten(name, *written);
    files::writeAtomically(folder / "manifest.json", record.manifestText());
    prune();
    return record;
}

std::vector<BackupRecord> BackupManager::list() const {
    std::vector<BackupRecord> records;
    std::error_code ec;
    fs::directory_iterator items(root_, ec);
    if (ec)
        return records;
    for (auto it = items; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path item = it->path();
        // Only real folders: a link in the root could point anywhere.
        std::error_code statError;
        if (!fs::is_directory(fs::symlink_status(item, statError)))
            continue;
        const auto text = files::readIfPresent(item / "manifest.json");
        if (!text)
            continue;
        const std::string name = item.filename().string();
        try {
            auto record = BackupRecord::fromManifest(*text);
            if (auto problem = problemWith(record, name); !problem.empty()) {
                log_.notice("Skipped a backup whose manifest can't be trusted", {{"folder", name}, {"why", problem}});
                continue;
            }
            records.push_back(std::move(record));
        } catch (const std::exception&) {
            // A backup that failed part-way, or a broken manifest: not listed.
        }
    }
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    return records;
}

BackupManager::Standing BackupManager::standing(const BackupRecord& record) const {
    OlderCopies older;
    for (const auto& other : list())
        if (other.id < record.id)
            addCopies(other, older);
    return standing(record, older);
}

BackupManager::Standing BackupManager::standing(const BackupRecord& record, const OlderCopies& older) const {
    const auto written = writtenDigests(record);
    bool holdsChange = false;
    bool editedByHand = false;
    Standing standing;
    for (const auto& entry : record.entries) {
        std::optional<std::string> now;
        bool refused = false;
        try {
            now = projectfile::read(entry.originalPath, projectfile::kindOf(entry.originalPath));
        } catch (const ProjectFileError&) {
            // A pipe, a folder or a huge file in the file's place is no file Quillmark wrote.
            refused = true;
        }
        const std::optional<std::string> before =
            entry.backupFilename ? files::readIfPresent(root_ / record.id / *entry.backupFilename) : std::nullopt;
        if (!refused && now == before)
            continue;
        const std::string* digest = nullptr;
        if (written)
            if (const auto found = written->find(entry.originalPath); found != written->end())
                digest = &found->second;
        // Gone since: the undo puts it back, and no edit of anyone's is lost.
        if (digest && !refused && !now)
            continue;
        const std::optional<std::string> nowDigest = !refused && now ? std::optional(digestOf(*now)) : std::nullopt;
        if (digest && nowDigest == *digest) {
            holdsChange = true;
            continue;
        }
        // Back as it was before an older change: an undo of that one (or one by hand) took this change out with it,
        // though a quit or an earlier Quillmark left no note of it. Undoing this one would bring the older back.
        if (const auto copies = older.find(entry.originalPath);
            nowDigest && copies != older.end() && copies->second.contains(*nowDigest)) {
            if (!standing.editedSince)
                standing.editedSince = entry.originalPath;
            continue;
        }
        if (!digest) {
            holdsChange = true;
            continue;
        }
        editedByHand = true;
        if (!standing.editedSince)
            standing.editedSince = entry.originalPath;
    }
    const bool undone = isBackupID(record.id) && files::readIfPresent(root_ / record.id / undoneFile).has_value();
    standing.undoable = written ? holdsChange || (editedByHand && !undone) : holdsChange && !undone;
    return standing;
}

void BackupManager::addCopies(const BackupRecord& record, OlderCopies& copies) const {
    for (const auto& entry : record.entries)
        if (entry.backupFilename)
            if (const auto copy = files::readIfPresent(root_ / record.id / *entry.backupFilename))
                copies[entry.originalPath].insert(digestOf(*copy));
}

std::vector<BackupRecord> BackupManager::undoable() const {
    const auto records = list();
    // Oldest first, each judged against the copies of those before it.
    OlderCopies older;
    std::vector<BackupRecord> offered;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (standing(*it, older).undoable)
            offered.insert(offered.begin(), *it);
        addCopies(*it, older);
    }
    return offered;
}

void BackupManager::markUndone(const BackupRecord& record) const {
    if (!problemWith(record, record.id).empty())
        return;
    try {
        files::writeAtomically(root_ / record.id / undoneFile, "");
    } catch (const FileError& error) {
        log_.notice("Couldn't note that a change was undone", {{"folder", record.id}, {"why", error.what()}});
    }
}

void BackupManager::prune() const {
    const auto records = list();
    for (std::size_t i = static_cast<std::size_t>(Constants::backupsKept); i < records.size(); ++i) {
        std::error_code ec;
        fs::remove_all(root_ / records[i].id, ec);
    }
}

void BackupManager::discard(const BackupRecord& record) const {
    if (!isBackupID(record.id))
        return;
    std::error_code ec;
    fs::remove_all(root_ / record.id, ec);
    if (ec)
        log_.notice("Couldn't delete a backup of a change that was put back", {{"folder", record.id}});
}

void BackupManager::restore(const BackupRecord& record) const {
    if (auto problem = problemWith(record, record.id); !problem.empty())
        throw FileError("Couldn't restore the backup “" + record.id + "”: " + problem + ".");
    const fs::path folder = root_ / record.id;
    // Every copy is made ready beside its file, and every created file's folder is known to take a removal, before
    // anything is put back: a file that can't be written stops the undo with the project as it was, not half undone.
    std::vector<files::StagedWrite> copies;
    for (const auto& entry : record.entries) {
        if (entry.backupFilename) {
            copies.emplace_back(entry.originalPath, files::read(folder / *entry.backupFilename));
            continue;
        }
        const fs::path original(entry.originalPath);
        struct stat info {};
        if (::lstat(original.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::faccessat(AT_FDCWD, original.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            fail(original, "remove", errno);
    }
    for (auto& copy : copies)
        copy.commit();
    for (const auto& entry : record.entries)
        if (!entry.backupFilename)
            removeCreated(entry.originalPath);
}

bool BackupManager::putBack(const BackupRecord& record, const std::vector<std::string>& written) const {
    bool whole = true;
    for (const auto& entry : record.entries) {
        if (std::find(written.begin(), written.end(), entry.originalPath) == written.end())
            continue;
        try {
            if (entry.backupFilename)
                files::writeAtomicallyKeepingMode(entry.originalPath,
                                                  files::read(root_ / record.id / *entry.backupFilename));
            else
                removeCreated(entry.originalPath);
        } catch (const std::exception& error) {
            // The rest still goes back: what is left of the change is what the backup is kept for.
            whole = false;
            log_.notice("Couldn't put a file back after a change failed part-way",
                        {{"path", entry.originalPath}, {"why", error.what()}});
        }
    }
    return whole;
}

void BackupManager::removeCreated(const fs::path& original) const {
    struct stat info {};
    if (::lstat(original.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        fail(original, "remove", errno);
    }
    // Only a file the change made is ours to remove: never a folder, never what a link points to.
    if (!S_ISREG(info.st_mode)) {
        log_.notice("Left a created path alone because it is not a plain file", {{"path", original.string()}});
        return;
    }
    if (::unlink(original.c_str()) != 0 && errno != ENOENT)
        fail(original, "remove", errno);
}

void BackupManager::recordWritten(const std::string& id, const std::map<std::string, std::string>& texts) const {
    json::Json digests = json::Json::object();
    for (const auto& [path, text] : texts)
        digests[path] = digestOf(text);
    files::writeAtomically(root_ / id / writtenFile, json::pretty(json::Json{{"files", digests}}));
}

std::optional<std::map<std::string, std::string>> BackupManager::writtenDigests(const BackupRecord& record) const {
    if (!problemWith(record, record.id).empty())
        return std::nullopt;
    const auto text = files::readIfPresent(root_ / record.id / writtenFile);
    return text ? writtenDigestsFrom(*text) : std::nullopt;
}

std::optional<std::map<std::string, std::string>> BackupManager::writtenDigestsFrom(std::string_view text) {
    // A damaged record says nothing about what was written.
    json::Json parsed;
    try {
        parsed = json::parse(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!parsed.is_object())
        return std::nullopt;
    const auto found = parsed.find("files");
    if (found == parsed.end() || !found->is_object())
        return std::nullopt;
    std::map<std::string, std::string> digests;
    for (const auto& [path, digest] : found->items()) {
        if (!digest.is_string())
            return std::nullopt;
        digests[path] = digest.get<std::string>();
    }
    return digests;
}

std::string BackupManager::digestOf(std::string_view text) {
    return hex::encode(Sha256::digest(text));
}

} // namespace qm
