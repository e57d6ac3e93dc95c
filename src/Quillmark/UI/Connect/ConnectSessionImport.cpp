// The new project record, and connecting a project whose Sparkle setup is complete.
#include "Quillmark/UI/Connect/ConnectSession.hpp"

#include "Appcast/FeedImportService.hpp"
#include "BuildEngine/SigningChooser.hpp"
#include "BuildEngine/SimulatedSigningIdentities.hpp"
#include "Platform/Bookmarks/Bookmark.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleasePipeline/InspectorProjectReading.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <chrono>

namespace qm {

namespace {

/// The live-feed problem: the next build must be numbered above what people have, so the feed matters.
Problem feedImportProblem(const std::string& app, const Url& feed, const std::exception& failure) {
    Problem problem;
    problem.kind = Problem::Kind::feedImport;
    problem.severity = Problem::Severity::error;
    problem.title = text::sentence("Quillmark couldn't read {}'s live feed", app);
    problem.message = "It needs the feed to number the next build above the ones people already have. Check your "
                      "connection and try again, or import the feed from a file.";
    problem.mainAction = Problem::Action::tryAgain;
    problem.secondaryAction = Problem::Action::importFeedFile;
    problem.details = feed.text() + "\n" + failure.what();
    return problem;
}

} // namespace

Project ConnectSession::makeProject(const ProjectInspection& read, const AppTargetInfo& app,
                                    const UploadLocation& location) const {
    const Timestamp now = time::toTimestamp(model.env.clock->now());
    SigningSetup signing;
    if (model.env.simulateApple) {
        const SimulatedSigningIdentities simulated(now + std::chrono::seconds(31'536'000));
        signing = SigningSetup{SigningMode::localIdentity, simulatedSigningIdentity(simulated)};
    } else {
        signing = SigningChooser::choose(model.status.get().identities, app.teamID, now);
    }
    const ArchiveFormat format = model.env.preferences().defaultArchiveFormat() == ArchiveFormat::dmg &&
                                         signing.mode == SigningMode::localIdentity
                                     ? ArchiveFormat::dmg
                                     : ArchiveFormat::zip;
    Project project =
        Project::make(projectID, app.productName, read.containerPath, read.containerKind, app.scheme, "Release",
                      app.targetName, app.bundleIdentifier, app.teamID, signing, format, read.readiness, now);
    project.projectFilePath = app.projectFilePath;
    if (const auto bookmark = Bookmark::make(url))
        project.bookmark = bookmark->data();
    project.sparkleVersion = read.sparkle.version;
    const UploadLocation plain = UploadLocation::forFolder(location.folder);
    project.uploadFolder = location.folder.text();
    if (location.feedURL != plain.feedURL)
        project.feedURLOverride = location.feedURL.text();
    if (location.downloadPrefix != plain.downloadPrefix)
        project.downloadPrefixOverride = location.downloadPrefix.text();
    project.projectVersion = app.marketingVersion;
    project.deploymentTarget = app.deploymentTarget;
    project.developerDir = model.defaultDeveloperDir();
    project.appIconPath = read.appIconPath;
    project.appIconSource = read.appIconSource;
    project.appIconName = read.appIconName;
    project.usesSwiftUILifecycle = read.lifecycle.kind == AppLifecycle::Kind::swiftUI;
    return project;
}

Task<void> ConnectSession::importAndConnect(ProjectInspection read) {
    if (!read.app) {
        phase = Phase::failed(SetupError::noApp().what());
        co_return;
    }
    const auto feed = read.sparkle.feedURL ? Url::parse(*read.sparkle.feedURL) : std::nullopt;
    if (!feed || !read.sparkle.publicKey) {
        // A setting Xcode fills in at build time (or a typo) reads as an address nobody can download from: the
        // setup writes a real one instead.
        co_await needsSetupBecause(text::sentence(
            "{}'s update address, \u201c{}\u201d, isn't a web address Quillmark can use. Enter the folder you upload "
            "to, and Set Up puts its address into the project.",
            read.app->productName, read.sparkle.feedURL.value_or("")));
        co_return;
    }
    const AppTargetInfo app = *read.app;
    // One project per app: the app is held for this connection from here until it is stored, so a second
    // connection of it (the same project opened twice) finds it taken instead of storing it again.
    if (const auto other = model.otherConnection(app.bundleIdentifier, projectID)) {
        co_await showAlreadyConnectedTo(*other);
        co_return;
    }
    const auto held = model.holdConnection(app.bundleIdentifier, projectID);
    phase = Phase::importing();
    const std::string publicKey = *read.sparkle.publicKey;
    const UploadLocation location = UploadLocation::forFeedURL(*feed);

    Project project = makeProject(read, app, location);
    project.readiness = Readiness::ready();
    project.keyBackup = KeyBackupState::notNeeded();

    std::optional<std::string> account;
    try {
        auto find = [keyStore = model.env.keyStore, publicKey, bundle = app.bundleIdentifier] {
            return SparkleKeyBinder::findAccount(publicKey, *keyStore, {bundle});
        };
        account = co_await background(std::move(find));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        log.notice("couldn't look for " + app.productName + "'s update key: " + userFacingMessage(error));
    }
    if (!account)
        model.attention.mutate(
            [&](auto& all) { all[projectID] = Problems::updateKeyMissing(app.productName, publicKey); });
    project.sparkle =
        SparkleBinding{account.value_or(app.bundleIdentifier), publicKey, EdSignature::fingerprint(publicKey)};

    FeedHistory history;
    try {
        auto download = [fetcher = model.env.fetcher, clock = model.env.clock, feed = *feed](std::stop_token stop) {
            return FeedImportService(*fetcher, *clock).download(feed, stop);
        };
        const FeedImportService::Download imported = co_await background(std::move(download));
        try {
            auto keep = [store = model.env.store, imported, id = projectID] {
                store->saveImportedFeed(imported.feed, imported.bytes, id);
            };
            co_await background(std::move(keep));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            log.notice("couldn't keep " + app.productName + "'s imported feed: " + userFacingMessage(error));
        }
        history.imported = imported.feed;
        // Releases served at the app's address: people have copies that read it and check the key, so the app is
        // pinned as a first recorded release pins it, and the same lock and preflight rules hold.
        if (const auto served = project.uploadLocation(); served && !imported.feed.items.empty())
            project.pinned = PinnedIdentity{app.bundleIdentifier, publicKey, served->feedURL.text()};
        const ImportedItem* newest = nullptr;
        for (const auto& item : imported.feed.items)
            if (!newest || SparkleVersionComparator::compare(newest->build, item.build) < 0)
                newest = &item;
        if (newest && newest->enclosureURL)
            if (const auto enclosure = Url::parse(*newest->enclosureURL)) {
                const Url folder = UploadLocation::withTrailingSlash(enclosure->deletingLastPathComponent());
                if (const auto current = project.uploadLocation(); current && current->downloadPrefix != folder)
                    project.downloadPrefixOverride = folder.text();
            }
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        // A feed that isn't there yet belongs to an app never released; anything else is worth a card.
        const auto* importFailure = dynamic_cast<const FeedImportService::Failure*>(&failure);
        if (!importFailure || importFailure->kind() != FeedImportService::Failure::Kind::missing)
            model.attention.mutate(
                [&](auto& all) { all[projectID] = feedImportProblem(app.productName, *feed, failure); });
    }

    if (read.sandbox && !read.sandbox->isSatisfied() &&
        !model.attention.read([&](const auto& all) { return all.contains(projectID); }))
        model.attention.mutate([&](auto& all) {
            all[projectID] =
                Problems::sandboxSettingsMissing(app.productName, InspectorProjectReading::sandboxAdvice(read));
        });

    // Looked at again right before the store: something other than a connection (a history import) may have
    // brought the app in meanwhile.
    if (const auto other = model.otherConnection(app.bundleIdentifier, projectID)) {
        co_await showAlreadyConnectedTo(*other);
        co_return;
    }
    try {
        co_await model.saveProject(project);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        model.presentError(error);
    }
    model.addProject(project, history);
    phase = Phase::done(projectID);
}

} // namespace qm
