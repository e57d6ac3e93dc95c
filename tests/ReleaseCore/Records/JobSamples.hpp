/*
 * Gives tests fixed times and ready-made problems, so that expected values can be written out in
 * full.
 */
#pragma once

// Small records shared by the job, stage and progress tests.
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <chrono>

namespace qm::samples {

// Counts whole seconds from the Unix epoch, so at(0) is 1970-01-01T00:00:00Z.
inline Timestamp at(std::int64_t unixSeconds) {
    return Timestamp{std::chrono::seconds{unixSeconds}};
}

// The title can be replaced to get two problems that differ in that one field, as equality tests
// need.
inline Problem problem(std::string title = "Apple's service is out of reach") {
    Problem p;
    p.kind = Problem::Kind::network;
    p.severity = Problem::Severity::warning;
    p.title = std::move(title);
    p.message = "Quillmark will try again shortly.";
    return p;
}

// Fills in the actions, details, file position and instructions that problem() leaves alone. The
// details hold a line break and a non-ASCII character.
inline Problem fullProblem() {
    Problem p;
    p.kind = Problem::Kind::buildFailed;
    p.severity = Problem::Severity::error;
    p.title = "Xcode couldn't build the app";
    p.message = "Fix the 2 errors, then try again.";
    p.mainAction = Problem::Action::openInXcode;
    p.secondaryAction = Problem::Action::tryAgain;
    p.details = "main.swift:12: error: cannot find 'x' in scope\nmain.swift:14: error: …";
    p.filePath = "/Users/dev/App/main.swift";
    p.line = 12;
    p.howTo = {"Open the project.", "Fix the errors."};
    return p;
}

} // namespace qm::samples
