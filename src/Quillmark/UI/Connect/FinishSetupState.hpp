#pragma once

#include "ProjectIntegration/UpdaterFile.hpp"
#include "Quillmark/Model/SetupCheckState.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// What the Finish Setup sheet shows, worked out from the project, its setup check and the paste target. The
/// sheet is a thin copy of this; tests read it directly.
struct FinishSetupPage {
    enum class BackupCard { none, pending, saved };
    enum class HookupCard { none, done, todo };
    enum class CheckSection { idle, running, problem, items };

    std::vector<bool> steps; ///< the progress pills, done or not
    std::optional<std::size_t> currentStep;
    std::string progressLabel; ///< "Step {n} of {m}"
    std::string headline;
    std::string subtitle;

    BackupCard backup = BackupCard::none;
    bool backupEmphasised = false;
    HookupCard hookup = HookupCard::none;
    bool hookupEmphasised = false;
    std::string hookupTitle;
    std::string hookupBody;
    std::vector<UpdaterFile::Snippet> snippets;
    std::string openTargetTitle; ///< "Open {file} in Xcode", or "Open Project in Xcode"

    CheckSection check = CheckSection::idle;
    std::string checkText; ///< idle: the plan; running: the last log line or "Building {app}…"
    bool allPassed = false;
    std::string checkButtonTitle; ///< "Check My Setup" while idle, else "Check Again"; empty once all passed
    bool checkEnabled = false;
    std::optional<std::string> checkToolTip;

    bool operator==(const FinishSetupPage&) const = default;
};

/// Which steps belong to a Finish Setup sheet, fixed when it is made.
struct FinishSetupSteps {
    bool showsBackup = false; ///< the key backup is pending or still owed
    bool showsHookup = false; ///< the updater's two lines are still to paste

    static FinishSetupSteps of(const std::optional<Project>& project);
};

/// The paste target while it is looked for (none yet), and once found (a path, or none when nothing fits).
using PasteTargetSearch = std::optional<std::optional<std::string>>;

FinishSetupPage finishSetupPage(const Project& project, const FinishSetupSteps& steps, const SetupCheckState& check,
                                const std::vector<std::string>& log, const PasteTargetSearch& pasteTarget);

/// What the sheet is rebuilt on: the pending items, the key-backup state, the check state, the number of log
/// lines and the paste target. Other project fields (its name) never rebuild it.
std::string finishSetupRenderKey(const Project& project, const SetupCheckState& check, std::size_t logLines,
                                 const PasteTargetSearch& pasteTarget);

} // namespace qm
