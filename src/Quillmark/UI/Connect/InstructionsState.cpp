/*
 * Works out what the sheet for setting a project up by hand shows, and creates the update key it
 * offers. loadInstructions inspects the project and looks up its key in background work, and
 * instructionCards turns the resulting steps into numbered cards. createUpdateKey makes a key and
 * records it in the project. Both tasks start by looking the project up in the model and give
 * nothing when it is gone.
 */
#include "Quillmark/UI/Connect/InstructionsState.hpp"

#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "SparkleSigning/EdSignature.hpp"

#include <algorithm>

namespace qm {

std::string exampleUploadFolder(const std::string& app) {
    return "https://updates.example.com/" + text::lowercased(ReleaseNaming::archiveName(app)) + "/";
}

double instructionCodeHeight(std::string_view code) {
    const auto lines = static_cast<double>(text::nonEmptyParts(code, '\n').size());
    // Three non-empty lines give 3 * 15 + 24 = 69 points; ten give 174, and from eleven on (189)
    // the cap of 180 holds.
    return std::min(180.0, lines * 15 + 24);
}

std::vector<InstructionCard> instructionCards(const std::vector<SetupInstructions::Step>& steps,
                                              const std::optional<std::string>& publicKey) {
    std::vector<InstructionCard> cards;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        InstructionCard card;
        card.heading = std::to_string(i + 1) + ". " + step.title;
        card.detail = step.detail;
        if (step.code) {
            // A line feed anywhere makes a block, even a single one at the end. Only a block gets
            // a height; a line keeps codeHeight at 0.
            if (step.code->find('\n') != std::string::npos) {
                card.code = InstructionCard::Code::block;
                card.codeHeight = instructionCodeHeight(*step.code);
            } else {
                card.code = InstructionCard::Code::line;
            }
        }
        // The key step is recognised by its title alone, case included: rewording the title
        // without "update key" would take the button away.
        card.createKey = step.title.find("update key") != std::string::npos && !publicKey;
        cards.push_back(std::move(card));
    }
    return cards;
}

Task<std::optional<InstructionsLoad>> loadInstructions(AppModel& model, Uuid projectID, InstructionsLoad previous) {
    const auto project = model.project(projectID);
    if (!project)
        co_return std::nullopt;
    InstructionsLoad load = std::move(previous);
    const auto reader = model.inspector(projectID, project->developerDir);
    std::optional<ProjectInspection> inspection;
    try {
        // Everything is captured by value, so the work holds no reference to the model or to this
        // coroutine's locals.
        auto inspect = [reader, container = project->containerURL(), scheme = project->scheme](std::stop_token stop) {
            return reader.inspect(container, scheme, "Release", stop);
        };
        inspection = co_await background(std::move(inspect));
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, so a cancellation ends the load instead of passing
        // for a project that can't be read.
        throw;
    } catch (const std::exception&) {
        // Shown as the sheet's notice; the steps of the last good reading stay.
    }
    const auto location =
        project->uploadLocation().value_or(UploadLocation::forFolder(*Url::parse(exampleUploadFolder(project->name))));
    try {
        auto read = [keyStore = model.env.keyStore, account = project->bundleIdentifier] {
            return keyStore->publicKey(account);
        };
        // Finding no key also keeps the previous one: only a key that was found replaces it.
        if (auto key = co_await background(std::move(read)))
            load.publicKey = std::move(key);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // A key store that can't be read leaves the key as it was.
    }
    load.inspected = inspection.has_value();
    // Without an inspection the previous steps stay, even if the key has just changed. The key
    // store's key goes before the one found in the project.
    if (inspection)
        load.steps = SetupInstructions::steps(*inspection, location,
                                              load.publicKey ? load.publicKey : inspection->sparkle.publicKey);
    co_return load;
}

Task<std::optional<std::string>> createUpdateKey(AppModel& model, Uuid projectID) {
    auto copy = model.project(projectID);
    if (!copy)
        co_return std::nullopt;
    auto create = [keyStore = model.env.keyStore, account = copy->bundleIdentifier] {
        return keyStore->createKey(account);
    };
    // The copy is changed only after the key exists, so an error thrown here leaves the project as
    // it was.
    const std::string publicKey = co_await background(std::move(create));
    // Bound to the project, the key's backup can be saved and the setup check finds it.
    copy->sparkle = SparkleBinding{copy->bundleIdentifier, publicKey, EdSignature::fingerprint(publicKey)};
    copy->keyBackup = KeyBackupState::pending();
    // Added only when absent, so making a key again doesn't list the backup twice, and put first,
    // ahead of the other pending items.
    if (std::find(copy->pendingSetup.begin(), copy->pendingSetup.end(), PendingSetupItem::keyBackup) ==
        copy->pendingSetup.end())
        copy->pendingSetup.insert(copy->pendingSetup.begin(), PendingSetupItem::keyBackup);
    co_await model.saveProjectShowingErrors(*copy);
    co_return publicKey;
}

} // namespace qm
