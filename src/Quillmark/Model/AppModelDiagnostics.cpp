/*
 * Writes a diagnostics zip, builds the text summary that goes into it, and moves a project within
 * the sidebar order. The summary comes from the model's in-memory state. A move changes the list
 * first and then saves the order of its ids to the defaults.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticsBundle.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/Model/DiagnosticsSummary.hpp"
#include "Quillmark/Model/ProjectOrdering.hpp"

namespace qm {

std::vector<std::string> AppModel::exportDiagnostics(const std::filesystem::path& zipFile) {
    std::optional<std::filesystem::path> logsFolder;
    if (const auto file = DiagnosticFile::shared().fileURL())
        logsFolder = file->parent_path();
    const auto summary = diagnosticsSummary();
    // The trailing slashes go, so "/Users/me/" becomes "/Users/me". The size check keeps a home of
    // "/" from ending up empty.
    auto home = env.paths.home.string();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    const auto entries = DiagnosticsBundle::collect(logsFolder, env.dataRoot, summary, home);
    DiagnosticsBundle::write(entries, zipFile);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

std::string AppModel::diagnosticsSummary() const {
    DiagnosticsSummary summary;
    summary.appIdentity = AppBundleInfo::current().identity();
    summary.systemVersion = operatingSystemVersion();
    const auto current = status.get();
    summary.xcode = current.xcode;
    summary.simulateApple = env.simulateApple;
    summary.notaryKeySetUp = current.notaryProfile.has_value();
    summary.exportedAt = time::toTimestamp(env.clock->now());
    for (const auto& each : projects.get()) {
        // An app whose history hasn't been read gets no count, which keeps it apart from one with
        // zero releases.
        const std::optional<std::size_t> count =
            isHistoryRead(each.id) ? std::optional(history(each.id).releases.size()) : std::nullopt;
        summary.apps.push_back({each, count, latestActiveJob(each.id)});
    }
    return summary.text();
}

void AppModel::moveProjects(const Uuid& projectID, long long row) {
    auto moved = reorderedProjects(projectID, projects.get(), row);
    if (!moved)
        return;
    // The ids are taken out before the list is moved from, as its contents can't be relied on
    // afterwards.
    std::vector<std::string> order;
    for (const auto& each : *moved)
        order.push_back(each.id.text());
    projects = std::move(*moved);
    // A failed save is only logged: the new order still holds in memory.
    try {
        env.defaults->set(DefaultsKey<std::vector<std::string>>{"QMSidebarOrder", {}}, order);
    } catch (const std::exception& error) {
        log.error(std::string("couldn't save the sidebar order: ") + error.what());
    }
}

} // namespace qm
