/*
 * Works out what a setup sheet should show, as plain values without any widgets.
 * FinishSetupSteps::of picks which optional steps apply; finishSetupPage combines them with the
 * present project, check, log and paste target into one page of cards, texts and button state.
 * finishSetupRenderKey boils the changing inputs down to a string, so a caller can compare two
 * keys and rebuild only when they differ. None of the functions keeps state between calls, so a
 * new page always needs the current inputs passed in again.
 */
#include "Quillmark/UI/Connect/FinishSetupState.hpp"
#include "Platform/Text/Sentence.hpp"

#include <algorithm>
#include <filesystem>

namespace qm {

namespace {

bool contains(const std::vector<PendingSetupItem>& items, PendingSetupItem item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Spells out the check for the render key. A finished check lists its outcomes too, so a second
// run that ends differently changes the key: one passed item "A" with detail "ok" gives
// "finished:+A|ok;", and the same item failed gives "finished:-A|ok;".
std::string checkName(const SetupCheckState& check) {
    switch (check.kind) {
    case SetupCheckState::Kind::idle:
        return "idle";
    case SetupCheckState::Kind::running:
        return "running";
    case SetupCheckState::Kind::finished:
        break;
    }
    std::string text = "finished:";
    // A check that finished without a result stays at the bare "finished:".
    if (check.result) {
        if (check.result->problem)
            text += "problem:" + check.result->problem->title;
        for (const auto& item : check.result->items)
            text += (item.passed ? "+" : "-") + item.title + "|" + item.detail + ";";
    }
    return text;
}

} // namespace

FinishSetupSteps FinishSetupSteps::of(const std::optional<Project>& project) {
    if (!project)
        return {};
    // Either sign is enough for the backup step: the key's own state, or the item still standing
    // in the pending list. The hookup step has the list alone to go by.
    return {project->keyBackup.kind == KeyBackupState::Case::pending ||
                contains(project->pendingSetup, PendingSetupItem::keyBackup),
            contains(project->pendingSetup, PendingSetupItem::updaterHookup)};
}

FinishSetupPage finishSetupPage(const Project& project, const FinishSetupSteps& steps, const SetupCheckState& check,
                                const std::vector<std::string>& log, const PasteTargetSearch& pasteTarget) {
    const std::string& app = project.name;
    // Read from the key's state alone, not from the pending list. If that state is neither pending
    // nor saved, the backup pill counts as done and no backup card is shown.
    const bool backupPending = project.keyBackup.kind == KeyBackupState::Case::pending;
    const bool backupSaved = project.keyBackup.kind == KeyBackupState::Case::saved;
    const bool allPassed = check.kind == SetupCheckState::Kind::finished && check.result && check.result->allPassed();
    const bool hookupNeeded = steps.showsHookup && !allPassed;

    FinishSetupPage page;
    page.allPassed = allPassed;
    // The pills run in a fixed order: Sparkle, backup, hookup, check. With both optional steps
    // shown, a pending backup and no passed check they are done, open, open, open, so currentStep
    // is 1 and the label reads "Step 2 of 4". Saving the backup moves it to "Step 3 of 4".
    page.steps.push_back(true); // Sparkle is added
    if (steps.showsBackup)
        page.steps.push_back(!backupPending);
    // Hookup and check are ticked together, because a passed check is what shows that the pasted
    // lines work.
    if (steps.showsHookup)
        page.steps.push_back(allPassed);
    page.steps.push_back(allPassed);
    const auto current = std::find(page.steps.begin(), page.steps.end(), false);
    // With no open pill currentStep stays empty, and the label falls back to the last step, such
    // as "Step 4 of 4".
    if (current != page.steps.end())
        page.currentStep = static_cast<std::size_t>(current - page.steps.begin());
    const std::size_t count = page.steps.size();
    page.progressLabel =
        "Step " + std::to_string(page.currentStep ? *page.currentStep + 1 : count) + " of " + std::to_string(count);

    if (allPassed) {
        page.headline = text::sentence("{} is ready to release", app);
        page.subtitle = "Sparkle, the update key, and the update address all check out.";
    } else if (backupPending && hookupNeeded) {
        page.headline = text::sentence("Two quick things and {} is ready", app);
        page.subtitle = "Sparkle is added and your update address is set. These two need you.";
    } else if (backupPending || hookupNeeded) {
        page.headline = text::sentence("One quick thing and {} is ready", app);
        page.subtitle = "Sparkle is added and your update address is set. This one needs you.";
    } else {
        page.headline = text::sentence("Check {}'s setup", app);
        page.subtitle = text::sentence("Quillmark builds {} once to confirm everything is in place.", app);
    }

    // A saved backup keeps its card, so in a sheet made with this step the card turns from pending
    // to saved instead of vanishing.
    if (steps.showsBackup && (backupPending || backupSaved)) {
        page.backup = backupPending ? FinishSetupPage::BackupCard::pending : FinishSetupPage::BackupCard::saved;
        page.backupEmphasised = backupPending;
    }

    const std::string file(UpdaterFile::fileName);
    if (steps.showsHookup && allPassed) {
        page.hookup = FinishSetupPage::HookupCard::done;
        page.hookupTitle = SetupChecker::hookupTitle;
        page.hookupBody = text::sentence("{} builds, and Sparkle is inside {}.", file, app);
    } else if (hookupNeeded) {
        // A search still running and one that found nothing look the same here: both give the
        // general wording until a path is known.
        const std::optional<std::string> target = pasteTarget ? *pasteTarget : std::nullopt;
        const std::string name = target ? std::filesystem::path(*target).filename().string() : std::string();
        page.hookup = FinishSetupPage::HookupCard::todo;
        // Waits for the backup, so the two cards are never emphasised at once.
        page.hookupEmphasised = !backupPending;
        page.hookupTitle = "Add \"Check for Updates\u2026\" to your menu";
        page.hookupBody =
            target ? text::sentence("Quillmark added {}. Paste these two lines into {}.", file, name)
                   : text::sentence("Quillmark added {}. Paste these two lines into your app's main file.", file);
        const AppLifecycle lifecycle =
            project.usesSwiftUILifecycle ? AppLifecycle::swiftUI("", "") : AppLifecycle::appKit(std::nullopt);
        page.snippets = UpdaterFile::snippets(lifecycle);
        page.openTargetTitle = target ? text::sentence("Open {} in Xcode", name) : std::string("Open Project in Xcode");
    }

    switch (check.kind) {
    case SetupCheckState::Kind::idle:
        page.check = FinishSetupPage::CheckSection::idle;
        page.checkText =
            text::sentence("Then Quillmark builds {} once to check it all works. No notarization yet.", app);
        break;
    case SetupCheckState::Kind::running:
        page.check = FinishSetupPage::CheckSection::running;
        // back() on an empty log would be undefined behaviour, hence the fallback text before the
        // first line arrives.
        page.checkText = log.empty() ? text::sentence("Building {}\u2026", app) : log.back();
        break;
    case SetupCheckState::Kind::finished:
        page.check = check.result && check.result->problem ? FinishSetupPage::CheckSection::problem
                                                           : FinishSetupPage::CheckSection::items;
        break;
    }

    // Once everything has passed, the button keeps its defaults: no title, disabled, no tooltip.
    if (!allPassed) {
        page.checkButtonTitle = check.kind == SetupCheckState::Kind::idle ? "Check My Setup" : "Check Again";
        page.checkEnabled = check.kind != SetupCheckState::Kind::running && !backupPending;
        if (backupPending)
            page.checkToolTip = "Save the key backup first.";
    }
    return page;
}

std::string finishSetupRenderKey(const Project& project, const SetupCheckState& check, std::size_t logLines,
                                 const PasteTargetSearch& pasteTarget) {
    std::string key = "pending:";
    for (const auto item : project.pendingSetup)
        key += std::to_string(static_cast<int>(item)) + ",";
    key += " backup:" + std::to_string(static_cast<int>(project.keyBackup.kind));
    key += " check:" + checkName(check);
    // Only the count goes in, so a new line changes the key but a line replaced in place would
    // not.
    key += " log:" + std::to_string(logLines);
    // "?" means still searching and "-" means nothing found. Keeping them apart changes the key
    // when a search ends empty-handed.
    key += " target:" + (pasteTarget ? pasteTarget->value_or("-") : std::string("?"));
    return key;
}

} // namespace qm
