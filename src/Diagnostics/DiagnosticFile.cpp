/*
 * Appends log records to a JSON-lines file and keeps one older generation beside it. append
 * encodes the record before taking the lock, then rotates and writes under it; until configure has
 * set the location, it drops the line.
 */
#include "Diagnostics/DiagnosticFile.hpp"

#include "Platform/Files/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

DiagnosticFile& DiagnosticFile::shared() {
    static DiagnosticFile file;
    return file;
}

void DiagnosticFile::configure(const fs::path& directory) noexcept {
    try {
        std::error_code ec;
        fs::create_directories(directory, ec);
        fs::path file = directory / fileName;
        std::lock_guard lock(mutex_);
        url_ = std::move(file);
    } catch (...) {
    }
}

std::optional<fs::path> DiagnosticFile::fileURL() const {
    std::lock_guard lock(mutex_);
    return url_;
}

std::optional<std::string> DiagnosticFile::line(const DiagnosticRecord& record) noexcept {
    try {
        return json::compact(json::encode(record)) + "\n";
    } catch (...) {
        return std::nullopt;
    }
}

void DiagnosticFile::append(const DiagnosticRecord& record) noexcept {
    auto text = line(record);
    if (!text)
        return;
    try {
        std::lock_guard lock(mutex_);
        if (!url_)
            return;
        rotate(*url_);
        // Only an existing file is opened; O_APPEND puts every write at its end.
        int fd = ::open(url_->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // Opening fails when the file is missing, as on first use or just after a rotation; the
        // atomic write below then creates it with this line as its first.
        if (fd >= 0) {
            files::writeAll(fd, *text);
            ::close(fd);
            return;
        }
        try {
            files::writeAtomically(*url_, *text);
        } catch (...) {
        }
    } catch (...) {
    }
}

void DiagnosticFile::rotate(const fs::path& file) noexcept {
    try {
        std::error_code ec;
        auto size = fs::file_size(file, ec);
        // A missing file sets `ec` and needs no rotation; one of exactly maximumBytes stays.
        if (ec || size <= maximumBytes)
            return;
        fs::path old = file;
        // Turns "quillmark.jsonl" into "quillmark.1.jsonl"; the generation already there is
        // replaced.
        old.replace_extension("1.jsonl");
        fs::remove(old, ec);
        fs::rename(file, old, ec);
    } catch (...) {
    }
}

} // namespace qm
