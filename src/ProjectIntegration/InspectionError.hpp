/*
 * An error whose named factories pair each kind with its user sentence; the private constructor
 * keeps other code from mixing them. Only xcodeFailed carries a detail, which is both stored and
 * appended to the message.
 */
#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// Why an inspection failed; what() is the user's sentence.
class InspectionError final : public Error {
public:
    enum class Kind { xcodeFailed, notAProject, xcodeLicense, noApp };

    static InspectionError xcodeFailed(const std::string& detail) {
        return {Kind::xcodeFailed, detail, "Xcode couldn't read the project. " + detail};
    }
    static InspectionError notAProject() { return {Kind::notAProject, {}, "Choose an .xcodeproj or .xcworkspace."}; }
    static InspectionError xcodeLicense() {
        return {Kind::xcodeLicense, {}, "Xcode needs you to accept its license. Open Xcode once, then try again."};
    }
    static InspectionError noApp() { return {Kind::noApp, {}, "This project doesn't build a macOS app."}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    // The detail counts only for xcodeFailed, since the other factories leave it empty. The
    // message needs no comparison because it follows from kind and detail.
    bool operator==(const InspectionError& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::xcodeFailed || detail_ == other.detail_);
    }

private:
    InspectionError(Kind kind, std::string detail, std::string message)
        : Error(std::move(message)), kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

} // namespace qm
