#pragma once

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <string>

namespace qm {

/// The folder holds no readable Info.plist dictionary. what(): "<last path component> isn't an app bundle."
class BundleReadError final : public Error {
public:
    static BundleReadError notAnApp(const std::filesystem::path& bundle);

    /// The bundle path as it was given.
    const std::string& path() const { return path_; }

    friend bool operator==(const BundleReadError& a, const BundleReadError& b) { return a.path_ == b.path_; }

private:
    BundleReadError(std::string message, std::string path) : Error(std::move(message)), path_(std::move(path)) {}

    std::string path_;
};

} // namespace qm
