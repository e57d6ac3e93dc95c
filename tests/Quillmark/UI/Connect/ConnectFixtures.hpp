#pragma once

// What the connect flow's tests share: a model over the simulated environment (the model tests' harness), sample
// projects copied into it, sessions run to their end, and a simulated web that serves an app's live feed.
#include "Quillmark/Model/ModelHarness.hpp"

#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Platform/Files/Files.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "Quillmark/UI/Connect/ConnectSession.hpp"
#include "fakes/GeneratedXcodeProject.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace qm {

/// Phases read in failure messages: the kind's number and whatever the phase carries.
inline void PrintTo(const ConnectSession::Phase& phase, std::ostream* out) {
    *out << "phase " << static_cast<int>(phase.kind);
    if (!phase.message.empty())
        *out << " \"" << phase.message << "\"";
    for (const auto& scheme : phase.schemes)
        *out << " scheme " << scheme;
    for (const auto& other : phase.otherApps)
        *out << " other " << other.scheme;
}

} // namespace qm

namespace qm::testing {

/// A sample project's container inside the harness's copy of it.
inline std::filesystem::path sampleContainer(ModelHarness& h, const std::string& name) {
    const auto folder = h.copySampleProject(name);
    if (std::filesystem::exists(folder / (name + ".xcworkspace")))
        return folder / (name + ".xcworkspace");
    return folder / (name + ".xcodeproj");
}

/// A project with two app targets ("Twins" and "Twins2"), in a folder of the harness.
inline std::filesystem::path twinsContainer(ModelHarness& h) {
    const auto container = h.root() / "projects" / "Twins" / "Twins.xcodeproj";
    std::filesystem::create_directories(container);
    std::ofstream(container / "project.pbxproj")
        << fakes::generatedProjectText({.name = "Twins", .sourceFiles = 3, .appTargets = 2});
    return container;
}

/// Replaces the first occurrence of `from` in the file; the test fails when there is none.
inline void editFile(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    auto text = files::read(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    files::writeAtomically(file, text);
}

/// How often `needle` occurs in the file.
inline std::size_t occurrences(const std::filesystem::path& file, const std::string& needle) {
    const auto text = files::read(file);
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

/// Serves the files of `folder` at https://<host>/ through the environment's simulated web.
inline void serveHost(ModelHarness& h, const std::string& host, const std::filesystem::path& folder) {
    SimulatedCloudflare cloudflare(*h.env().simulatedCloudflareRoot, {}, *h.clock);
    auto world = cloudflare.readWorld();
    auto elsewhere = world.elsewhere.value_or(std::map<std::string, std::string>{});
    elsewhere[host] = folder.string();
    world.elsewhere = elsewhere;
    cloudflare.writeWorld(world);
}

/// A feed of items with these builds and enclosure addresses, in feed order.
inline std::string feedText(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                      "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n"
                      "<title>App</title>\n";
    for (const auto& [build, enclosure] : items)
        out += "<item><title>" + build + "</title><sparkle:version>" + build + "</sparkle:version><enclosure url=\"" +
               enclosure + "\" length=\"10\" type=\"application/octet-stream\" sparkle:edSignature=\"c2ln\"/></item>\n";
    return out + "</channel>\n</rss>\n";
}

/// A connect session over the harness's model; its operations run to their end with run().
struct SessionFixture {
    explicit SessionFixture(ModelHarness& h, const std::filesystem::path& container, Uuid projectID = Uuid::random())
        : h(h), session(ConnectSession::make(container, projectID, *h)) {}

    void read(std::optional<std::string> scheme = std::nullopt) { h.run(session->read(std::move(scheme))); }
    bool apply() { return h.run(session->apply()); }
    std::optional<Uuid> connectByHand() { return h.run(session->connectByHand()); }
    /// Types the folder, as the sheet's field does, and waits until the plan for it is made.
    void typeFolder(std::string text) {
        session->setUploadFolderText(std::move(text));
        EXPECT_TRUE(runUntilSettled(h.queue)) << "the plan was never made";
    }
    ConnectSession::Phase phase() const { return session->phase.get(); }
    std::optional<Project> stored() const { return h.store().loadProject(session->projectID); }
    /// Makes the next save of this project fail: a folder stands where its record goes.
    void blockSaving() const {
        std::filesystem::create_directories(h.env().dataRoot / "projects" / session->projectID.text() / "project.json");
    }
    void unblockSaving() const {
        std::filesystem::remove_all(h.env().dataRoot / "projects" / session->projectID.text() / "project.json");
    }

    ModelHarness& h;
    std::shared_ptr<ConnectSession> session;
};

/// A planner that holds the plan for one folder until released, as a project on a slow disk would, and notes every
/// folder it plans for and whether it ever ran on the main thread (where it would freeze the window).
class HeldPlanner final {
public:
    explicit HeldPlanner(std::string held) : held_(std::move(held)) {}

    /// The planner; it posts to the test's main queue when the held plan is asked for, so a test running the queue
    /// until reached() hears of it.
    ConnectSession::Planner planner(MainQueue& queue) {
        return [this, &queue, main = std::this_thread::get_id()](const ProjectInspection& read,
                                                                 const UploadLocation& location) {
            const std::string folder = location.folder.text();
            std::unique_lock lock(mutex_);
            folders_.push_back(folder);
            if (std::this_thread::get_id() == main) {
                onMainThread_ = true;
            } else if (folder == held_) {
                queue.post([] {});
                changed_.wait(lock, [&] { return released_; });
            }
            lock.unlock();
            return SetupPlanner::plan(read, location, std::nullopt);
        };
    }
    /// Whether the held folder's plan has been asked for.
    bool reached() {
        const std::lock_guard lock(mutex_);
        return std::find(folders_.begin(), folders_.end(), held_) != folders_.end();
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> folders() {
        const std::lock_guard lock(mutex_);
        return folders_;
    }
    bool ranOnMainThread() {
        const std::lock_guard lock(mutex_);
        return onMainThread_;
    }

private:
    const std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> folders_;
    bool onMainThread_ = false;
};

/// Releases the planner when a test ends, however it ends, so no worker waits past it.
struct ReleasedAtEnd {
    HeldPlanner& planner;
    ~ReleasedAtEnd() { planner.release(); }
};

} // namespace qm::testing
