#pragma once

#include <string_view>

namespace qm {

/// The system log: the app's one sink for lines the system keeps, behind a small interface so tests can
/// record what reaches it.
class SystemLog {
public:
    /// The system log's types; `notice` is its default type.
    enum class Type { debug, info, notice, error };

    /// The app's identity in the system log.
    static constexpr std::string_view identifier = "dev.quillmark.Quillmark";

    virtual ~SystemLog() = default;
    /// Whether entries of this type are kept.
    virtual bool isEnabled(Type type) const = 0;
    /// Writes one entry, shown in full, under the app's identity and the given category.
    virtual void write(Type type, std::string_view category, std::string_view message) = 0;

    /// The process's system log (syslog).
    static SystemLog& standard();
};

/// syslog(3) with the app's identifier as ident.
class Syslog final : public SystemLog {
public:
    Syslog();
    ~Syslog() override;
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;

    bool isEnabled(Type type) const override;
    void write(Type type, std::string_view category, std::string_view message) override;
};

} // namespace qm
