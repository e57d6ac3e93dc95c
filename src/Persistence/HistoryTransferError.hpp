#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// A history file that can't be written or imported.
class HistoryTransferError final : public Error {
public:
    enum class Kind { newerFormat, zip, notAHistoryFile, tooLarge };

    /// "This history file was made by a newer Quillmark (format <n>). Update Quillmark to import it."
    static HistoryTransferError newerFormat(std::int64_t format);
    /// "The history file couldn't be read or written: <message>"
    static HistoryTransferError zip(std::string message);
    /// "This isn't a Quillmark history file."
    static HistoryTransferError notAHistoryFile();
    /// "This isn't a Quillmark history file, or it's too large to be one." The zip's own reason is the detail.
    static HistoryTransferError tooLarge(std::string detail);

    Kind kind() const { return kind_; }
    std::int64_t format() const { return format_; }
    const std::string& detail() const { return detail_; }

    friend bool operator==(const HistoryTransferError& a, const HistoryTransferError& b) {
        return a.kind_ == b.kind_ && a.format_ == b.format_ && a.detail_ == b.detail_;
    }

private:
    HistoryTransferError(Kind kind, std::string message, std::int64_t format, std::string detail);

    Kind kind_;
    std::int64_t format_ = 0;
    std::string detail_;
};

} // namespace qm
