#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qm {

class DiagnosticFile;
class SystemLog;

/// The logger every component makes once with its category ("app", "cloudflare", "connect", "engine", "ftp",
/// "inspect", "persistence", "pipeline", "tools", "verify-upload"). Each line is redacted, written to the system
/// log (message only) and appended to the log file (with its metadata). Logging never fails visibly.
/// A small value: copy it freely into any component or thread.
class DiagnosticLog final {
public:
    enum class Level { debug, info, notice, error };
    using Metadata = std::map<std::string, std::string>;

    /// A logger on the process's system log and log file.
    explicit DiagnosticLog(std::string category);
    /// A logger on the given system log and log file (which must outlive it).
    DiagnosticLog(std::string category, SystemLog& systemLog, DiagnosticFile& file);

    const std::string& category() const { return category_; }

    void debug(std::string_view message, const Metadata& metadata = {}) const noexcept;
    void info(std::string_view message, const Metadata& metadata = {}) const noexcept;
    void notice(std::string_view message, const Metadata& metadata = {}) const noexcept;
    void error(std::string_view message, const Metadata& metadata = {}) const noexcept;
    void log(Level level, std::string_view message, const Metadata& metadata = {}) const noexcept;

private:
    std::string category_;
    SystemLog* systemLog_;
    DiagnosticFile* file_;
};

} // namespace qm
