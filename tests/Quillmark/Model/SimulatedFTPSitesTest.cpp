#include "Quillmark/Model/SimulatedFTPSites.hpp"

#include "Quillmark/Model/ModelHarness.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

using Site = SimulatedWeb::Site;

Url url(const std::string& text) {
    return *Url::parse(text);
}

TEST(SimulatedFTPSites, EachFolderIsServedWhereTheAppsUploadsPutIt) {
    ModelHarness h;
    const fs::path root = "/sim/FTP";
    Project project = h.makeProject("Sample", h.root() / "Sample.xcodeproj");
    project.uploadFolder = "https://files.example.net/sample/";
    project.ftp = FTPUploadSettings{};
    project.ftp->server = "ftp.example.net";
    project.ftp->archiveFolder = "/public_html/sample";
    EXPECT_EQ(simulatedFTPSites(project, root),
              (std::vector<Site>{{url("https://files.example.net/sample/"), root / "ftp.example.net/public_html/sample"}}));

    // Separate folders for the latest copy and the feed, and a feed address in a folder of its own; "." and ".."
    // never climb out of the server's folder.
    project.ftp->latestFolder = "latest";
    project.ftp->feedFolder = "feeds/../sample";
    project.feedURLOverride = "https://files.example.net/feeds/sample.xml";
    EXPECT_EQ(simulatedFTPSites(project, root),
              (std::vector<Site>{{url("https://files.example.net/sample/"), root / "ftp.example.net/public_html/sample"},
                                 {url("https://files.example.net/sample/"), root / "ftp.example.net/latest"},
                                 {url("https://files.example.net/feeds/"), root / "ftp.example.net/feeds/sample"}}));

    for (const auto& change : std::vector<std::function<void(Project&)>>{
             [](Project& p) { p.ftp.reset(); },
             [](Project& p) { p.uploadFolder.reset(); },
             [](Project& p) { p.ftp->server = "denied.example.net"; },
         }) {
        Project other = project;
        change(other);
        EXPECT_TRUE(simulatedFTPSites(other, root).empty());
    }
}

TEST(SimulatedFTPSites, TheStoresAppsAreReadOnEveryCall) {
    ModelHarness h;
    const auto sites = simulatedFTPSites(h.env().store, "/sim/FTP");
    EXPECT_TRUE(sites().empty());
    Project project = h.makeProject("Sample", h.root() / "Sample.xcodeproj");
    project.uploadFolder = "https://files.example.net/sample/";
    project.ftp = FTPUploadSettings{};
    project.ftp->server = "ftp.example.net";
    h.store().saveProject(project);
    EXPECT_EQ(sites(), simulatedFTPSites(project, "/sim/FTP"));
}

} // namespace
} // namespace qm::testing
