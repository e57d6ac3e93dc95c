/*
 * Turns a tool run's plan into log text, JSON and a hash value. The log text passes the arguments
 * through the redactor, while the JSON carries them as they are. Encoding and decoding share the
 * same five keys, so a key renamed on one side must be renamed on the other.
 */
#include "ReleaseCore/Tools/CommandPlan.hpp"

#include "Diagnostics/Redactor.hpp"

#include <filesystem>

namespace qm {

namespace {

std::string quotedIfSpaced(const std::string& element) {
    if (element.find(' ') == std::string::npos)
        return element;
    return "'" + element + "'";
}

// Mixing in the shifted seed makes order count, so arguments a, b and b, a normally hash
// differently.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::string CommandPlan::commandLine() const {
    std::string line = quotedIfSpaced(executable);
    // Redaction comes before quoting, so the redactor sees the plain arguments rather than text
    // wrapped in quotes.
    for (const auto& argument : Redactor::redact(arguments))
        line += " " + quotedIfSpaced(argument);
    return line;
}

std::string CommandPlan::toolName() const {
    return std::filesystem::path(executable).filename().string();
}

namespace json {

Json Codec<CommandPlan>::encode(const CommandPlan& plan) {
    return Writer()
        .set("executable", plan.executable)
        .set("arguments", plan.arguments)
        .set("environment", plan.environment)
        .set("workingDirectory", plan.workingDirectory)
        .set("timeout", plan.timeout)
        .take();
}

CommandPlan Codec<CommandPlan>::decode(const Json& j) {
    Reader r(j);
    CommandPlan plan;
    plan.executable = r.required<std::string>("executable");
    plan.arguments = r.required<std::vector<std::string>>("arguments");
    plan.environment = r.required<std::map<std::string, std::string>>("environment");
    plan.workingDirectory = r.optional<std::string>("workingDirectory");
    plan.timeout = r.optional<double>("timeout");
    return plan;
}

} // namespace json
} // namespace qm

// Must agree with operator==: equal plans hash alike because the map yields its keys in sorted
// order, whatever order they were inserted in.
std::size_t std::hash<qm::CommandPlan>::operator()(const qm::CommandPlan& plan) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = text(plan.executable);
    for (const auto& a : plan.arguments)
        qm::combine(seed, text(a));
    for (const auto& [k, v] : plan.environment) {
        qm::combine(seed, text(k));
        qm::combine(seed, text(v));
    }
    // The added 1 keeps an absent folder, mixed in as 0, normally distinct from a present one
    // whose hash is 0.
    qm::combine(seed, plan.workingDirectory ? text(*plan.workingDirectory) + 1 : 0);
    // Equal numbers hash alike: 0.0 and -0.0 compare equal.
    qm::combine(seed, plan.timeout ? std::hash<double>()(*plan.timeout == 0.0 ? 0.0 : *plan.timeout) + 1 : 0);
    return seed;
}
