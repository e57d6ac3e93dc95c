/*
 * Exports the store's history to a file and imports one, then brings the model in line with what
 * was imported. The order of the import matters: the store takes the file, projects are read back
 * and followed if they moved, new ones join the list, histories are reloaded, and signing keys are
 * looked up for the added apps. Store and key work runs in the background, and the model is
 * changed between those waits. A release lock on a listed app stops the import before it begins.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Quillmark/Model/AppBundleInfo.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <exception>
#include <set>

namespace qm {

std::optional<ReleaseLock> AppModel::historyImportLock() const {
    for (const auto& each : projects.get())
        if (project(each.id))
            if (auto lock = releaseLock(each.id))
                return lock;
    return std::nullopt;
}

std::vector<Project> AppModel::projectsWithoutKeyBackup() const {
    std::vector<Project> owing;
    // A dismissed reminder still counts as owing: dismissing it doesn't make a backup.
    for (const auto& each : projects.get())
        if (each.keyBackup.kind == KeyBackupState::Case::pending ||
            each.keyBackup.kind == KeyBackupState::Case::dismissed)
            owing.push_back(each);
    return owing;
}

Task<HistoryManifest> AppModel::exportHistory(std::filesystem::path file) {
    const auto exportedBy = AppBundleInfo::current().identity();
    auto exportFile = [store = env.store, file, exportedBy] { return store->exportHistory(file, exportedBy); };
    co_return co_await background(std::move(exportFile));
}

Task<HistoryImportResult> AppModel::importHistory(std::filesystem::path file) {
    if (auto lock = historyImportLock())
        throw *lock;
    auto store = env.store;
    auto importFile = [store, file] { return store->importHistory(file); };
    const auto result = co_await background(std::move(importFile));
    auto readProjects = [store] { return store->loadProjects(); };
    auto stored = co_await background(std::move(readProjects));

    for (auto& each : stored) {
        // May change the record in place; false means there is nothing new to save.
        if (!followMovedProject(each, log))
            continue;
        // The moved project is saved where it is now; a failed save leaves the in-memory record moved.
        auto save = [store, each] { store->saveProject(each); };
        try {
            co_await background(std::move(save));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            log.error("couldn't save where " + each.name + " moved: " + error.what());
        }
    }

    // Only unlisted apps are appended. With A and B listed and A, B and C stored, C is added here,
    // while A and B get their stored records through the reload below.
    std::set<Uuid> known;
    for (const auto& each : projects.get())
        known.insert(each.id);
    for (const auto& each : stored) {
        if (known.contains(each.id))
            continue;
        removedProjects_.erase(each.id); // an app removed earlier in this run, brought back on purpose
        projects.mutate([&](auto& all) { all.push_back(each); });
        refreshSparkleVersion(each.id);
        // Not awaited, so the import doesn't wait for icons to compile.
        if (!hasCachedIcon(each))
            startTask(refreshIcon(each.id));
    }

    // Has to follow the additions above, because a reload updates only projects already in the
    // list.
    for (const auto& each : stored)
        co_await reloadHistory(each.id);

    for (const auto& id : result.addedProjectIDs) {
        auto added = project(id);
        if (!added || !added->sparkle)
            continue;
        const auto binding = *added->sparkle;
        std::optional<std::string> account;
        try {
            auto findKey = [keyStore = env.keyStore, binding, bundle = added->bundleIdentifier] {
                return SparkleKeyBinder::findAccount(binding.publicKey, *keyStore, {binding.account, bundle});
            };
            account = co_await background(std::move(findKey));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            // A key store that fails is treated like one without the key: the app gets the
            // missing-key notice and the import goes on.
            account.reset();
        }
        if (!account) {
            const auto problem = Problems::updateKeyMissing(added->name, binding.publicKey);
            attention.mutate([&](auto& all) { all[id] = problem; });
            continue;
        }
        // The key is where the record says, so there is nothing to save.
        if (*account == binding.account)
            continue;
        // Saved onto the current copy, which may have changed while the key store was asked.
        auto current = project(id);
        // The account was found for this public key, so it is dropped if the app has since been
        // given another.
        if (!current || !current->sparkle || current->sparkle->publicKey != binding.publicKey)
            continue;
        current->sparkle->account = *account;
        co_await saveProjectShowingErrors(*current);
    }

    // An import that adds no app leaves the selection where it was.
    if (!result.addedProjectIDs.empty())
        selectedProjectID = result.addedProjectIDs.front();
    co_return result;
}

} // namespace qm
