#pragma once

#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <filesystem>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

namespace qm {

/// Makes the zip or the signed disk image of an exported app, and mounts a disk image for one operation.
/// Every tool runs through the runner, which must outlive the packager. Tool failures throw PackagingError,
/// a tool that can't be started ToolLaunchError, file-system failures FileError.
class Packager final {
public:
    static constexpr double zipTimeout = 900;
    static constexpr double copyTimeout = 900;
    static constexpr double imageTimeout = 1800;
    static constexpr double signTimeout = 300;
    static constexpr double attachTimeout = 300;
    static constexpr double detachTimeout = 120;

    Packager(ToolRunning& runner, ToolPaths paths) : runner_(runner), paths_(std::move(paths)) {}

    /// A zip whose one top entry is the app folder; replaces an older file, makes missing folders.
    void makeZip(const std::filesystem::path& app, const std::filesystem::path& zip, std::stop_token stop = {}) const;

    /// Copies the app and an "Applications" link into the staging folder, makes a compressed read-only image
    /// of it and signs the image ("-" signs ad hoc; `timestamp` asks for a secure timestamp). The staging
    /// folder is removed after a successful image run and left for inspection when a step before fails.
    void makeDiskImage(const std::filesystem::path& app, const std::string& volumeName,
                       const std::filesystem::path& image, const std::filesystem::path& stagingFolder,
                       const std::string& identity, bool timestamp, std::stop_token stop = {}) const;

    /// Attaches the image read-only at the mount point, runs `body(mountPoint)` and always detaches after a
    /// successful attach. Returns the body's value or passes on its error; a detach problem never hides either.
    /// The mount point folder itself stays. A mount point that isn't empty holds what an earlier run left attached
    /// there: it is detached and cleared before the attach.
    template <class Body>
    auto withMountedImage(const std::filesystem::path& image, const std::filesystem::path& mountPoint, Body&& body,
                          std::stop_token stop = {}) const -> std::invoke_result_t<Body, const std::filesystem::path&> {
        attach(image, mountPoint, stop);
        DetachOnExit detach{*this, mountPoint};
        return std::forward<Body>(body)(mountPoint);
    }

    CommandPlan zipPlan(const std::filesystem::path& app, const std::filesystem::path& zip) const;
    CommandPlan stagingCopyPlan(const std::filesystem::path& app, const std::filesystem::path& stagingFolder) const;
    CommandPlan imagePlan(const std::string& volumeName, const std::filesystem::path& stagingFolder,
                          const std::filesystem::path& image) const;
    CommandPlan signPlan(const std::string& identity, bool timestamp, const std::filesystem::path& image) const;
    CommandPlan attachPlan(const std::filesystem::path& image, const std::filesystem::path& mountPoint) const;
    CommandPlan detachPlan(const std::filesystem::path& mountPoint) const;

private:
    struct DetachOnExit {
        DetachOnExit(const Packager& p, const std::filesystem::path& m) : packager(p), mountPoint(m) {}
        ~DetachOnExit() { packager.detach(mountPoint); }
        DetachOnExit(const DetachOnExit&) = delete;
        DetachOnExit& operator=(const DetachOnExit&) = delete;
        const Packager& packager;
        const std::filesystem::path& mountPoint;
    };

    /// Makes the mount point and attaches; throws PackagingError "hdiutil attach" when the run fails.
    void attach(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                std::stop_token stop) const;
    /// Best effort: never throws, and runs even when the work was cancelled, so nothing stays mounted.
    void detach(const std::filesystem::path& mountPoint) const noexcept;
    /// Runs the plan and throws PackagingError with `tool` when it fails.
    void runChecked(const CommandPlan& plan, const std::string& tool, std::stop_token stop) const;

    ToolRunning& runner_;
    ToolPaths paths_;
};

} // namespace qm
