#include "Platform/SystemLog/SystemLog.hpp"

#include <syslog.h>

#include <string>

namespace qm {
namespace {

int priority(SystemLog::Type type) {
    switch (type) {
    case SystemLog::Type::debug:
        return LOG_DEBUG;
    case SystemLog::Type::info:
        return LOG_INFO;
    case SystemLog::Type::notice:
        return LOG_NOTICE;
    case SystemLog::Type::error:
        return LOG_ERR;
    }
    return LOG_NOTICE;
}

// openlog keeps the pointer, so the ident must live as long as the process.
constexpr char ident[] = "dev.quillmark.Quillmark";

} // namespace

SystemLog& SystemLog::standard() {
    static Syslog log;
    return log;
}

Syslog::Syslog() {
    ::openlog(ident, LOG_PID | LOG_NDELAY, LOG_USER);
}

Syslog::~Syslog() {
    ::closelog();
}

bool Syslog::isEnabled(Type type) const {
    // setlogmask(0) reads the mask without changing it.
    return (::setlogmask(0) & LOG_MASK(priority(type))) != 0;
}

void Syslog::write(Type type, std::string_view category, std::string_view message) {
    // The category stands in front of the text; the text is passed as an argument, never as the format.
    std::string line = "[" + std::string(category) + "] " + std::string(message);
    ::syslog(priority(type), "%s", line.c_str());
}

} // namespace qm
