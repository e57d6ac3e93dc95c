#pragma once

#include "Platform/Concurrency/Task.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/SetupInstructions.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class AppModel;

/// What the Set Up by Hand sheet shows after a load.
struct InstructionsLoad {
    std::vector<SetupInstructions::Step> steps; ///< those of the last load that could read the project
    bool inspected = false;                     ///< this load could read the project
    std::optional<std::string> publicKey;       ///< the app's update key on this machine, once known

    bool operator==(const InstructionsLoad&) const = default;
};

/// One numbered step card.
struct InstructionCard {
    enum class Code { none, block, line };

    std::string heading; ///< "{n}. {title}"
    std::string detail;
    Code code = Code::none;
    double codeHeight = 0;  ///< block: the box's height
    bool createKey = false; ///< the key step while no key exists: "Create Key" is offered

    bool operator==(const InstructionCard&) const = default;
};

/// The example folder of a project that has none: https://updates.example.com/<app>/.
std::string exampleUploadFolder(const std::string& app);
/// The height of a code box: 15 points a line (blank lines not counted) plus 24, at most 180.
double instructionCodeHeight(std::string_view code);
std::vector<InstructionCard> instructionCards(const std::vector<SetupInstructions::Step>& steps,
                                              const std::optional<std::string>& publicKey);

/// Reads the project again and lists what setting it up by hand takes; none when the project is gone. A project
/// that can't be read keeps the steps of `previous`; a key store that can't be read keeps its key.
Task<std::optional<InstructionsLoad>> loadInstructions(AppModel& model, Uuid projectID, InstructionsLoad previous);

/// Makes the app's update key under its bundle identifier and binds it to the project (account, key,
/// fingerprint), so its backup can be saved and the setup check knows it; the backup becomes owed. The key's
/// public half, or none when the project is gone. Throws the key store's error; a failed save is shown and the
/// key still given.
Task<std::optional<std::string>> createUpdateKey(AppModel& model, Uuid projectID);

} // namespace qm
