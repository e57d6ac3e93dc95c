/*
 * Puts a project's feed into the store by one of two routes, a file the user picks or a fresh
 * download, and takes the project's entry out of the attention map when that succeeds. Both
 * coroutines hold the coordinator weakly: after the background work they look it up again and test
 * the mark from ask with stillStands before they touch the model. Reading, downloading and saving
 * run in the background, while the attention map is changed back in the coroutine.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/FeedImportService.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

namespace qm {

namespace {

using coordination::alive;

/// Reads the feed from the file, stores it with the project and clears the project's problem. Any failure is shown
/// and leaves the problem, so the user can try again. Nothing is kept for an app removed meanwhile.
Task<void> importFromFile(std::weak_ptr<Coordinator*> weak, Project project, std::filesystem::path file) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    const Coordinator::Asked asked = self->ask(project.id, false);
    AppModel& model = self->model();
    const Timestamp now = time::toTimestamp(model.env.clock->now());
    // Captured by value, since the work runs while this coroutine is suspended. Saving comes last,
    // so a file that can't be read or parsed throws before the store is touched.
    auto import = [store = model.env.store, file, now, projectID = project.id] {
        const Bytes bytes = AppcastImporter::readFeedFile(file);
        const ImportedFeed feed = AppcastImporter::importedFeed(bytes, file.string(), now);
        store->saveImportedFeed(feed, bytes, projectID);
    };
    if (!co_await coordination::awaitShowingErrors(weak, coordination::inBackground(std::move(import))))
        co_return;
    // The coordinator may have gone during the wait, so the pointer is fetched anew, and the model
    // reference from above isn't used past this point.
    if (!(self = alive(weak)) || !self->stillStands(asked))
        co_return;
    self->model().attention.mutate([&](std::map<Uuid, Problem>& all) { all.erase(project.id); });
    co_await self->model().reloadHistory(project.id);
}

/// Downloads the live feed again. A feed that isn't there yet leaves nothing to number above; any other failure
/// only renews the problem's details.
Task<void> downloadAgain(std::weak_ptr<Coordinator*> weak, Project project, Url feedURL) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    const Coordinator::Asked asked = self->ask(project.id, false);
    AppModel& model = self->model();
    std::optional<std::string> failure;
    bool missing = false;
    try {
        auto download = [fetcher = model.env.fetcher, clock = model.env.clock, store = model.env.store, feedURL,
                         projectID = project.id](std::stop_token stop) {
            // A throw here reaches the outer handlers; only a failed save is swallowed below.
            const FeedImportService::Download read = FeedImportService(*fetcher, *clock).download(feedURL, stop);
            try {
                store->saveImportedFeed(read.feed, read.bytes, projectID);
            } catch (const std::exception&) {
                // The feed was live and readable: the problem goes all the same.
            }
        };
        co_await background(std::move(download));
    } catch (const CancellationError&) {
        // Passed on rather than kept as a failure text, so a cancelled task doesn't overwrite the
        // problem's details.
        throw;
    } catch (const FeedImportService::Failure& error) {
        missing = error.kind() == FeedImportService::Failure::Kind::missing;
        failure = error.what();
    } catch (const std::exception& error) {
        failure = userFacingMessage(error);
    }
    if (!(self = alive(weak)) || !self->stillStands(asked))
        co_return;
    auto& attention = self->model().attention;
    // A missing feed sets failure too, so it clears the problem but skips the history reload,
    // which follows a successful download only.
    if (!failure || missing) {
        attention.mutate([&](std::map<Uuid, Problem>& all) { all.erase(project.id); });
        if (!failure)
            co_await self->model().reloadHistory(project.id);
        co_return;
    }
    // Without an entry, mutate isn't called at all; the find inside also avoids creating an empty
    // problem, as operator[] would.
    if (attention.read([&](const auto& all) { return all.count(project.id) > 0; }))
        attention.mutate([&](std::map<Uuid, Problem>& all) {
            if (const auto found = all.find(project.id); found != all.end())
                found->second.details = feedURL.text() + "\n" + *failure;
        });
}

} // namespace

void Coordinator::importFeedFile(const Project& project) {
    OpenPanelRequest request;
    request.message = text::sentence("Choose {}'s appcast.xml, as it is on your host.", project.name);
    request.kind = "feed";
    request.extensions = {"xml"};
    QWidget* window = mainWindow();
    if (window == nullptr)
        return;
    // The mark is taken as the panel opens, so stillStands judges a late choice against that
    // moment.
    dialogs_->openPanel(
        request, window,
        [weak = weakSelf(), project, asked = ask(project.id, false)](std::optional<std::filesystem::path> chosen) {
            auto* self = alive(weak);
            if (self && chosen && self->stillStands(asked))
                self->startTask(importFromFile(weak, project, *chosen));
        });
}

void Coordinator::rereadFeed(const Project& project) {
    if (const auto lock = model_->releaseLock(project.id)) {
        showAlert(AlertMessage(lock->message()), AlertTitle("Quillmark can't re-read the feed right now"));
        return;
    }
    const auto location = project.uploadLocation();
    // Without an upload location there is no feed URL to fetch, so nothing starts.
    if (!location)
        return;
    startTask(downloadAgain(weakSelf(), project, location->feedURL));
}

} // namespace qm
