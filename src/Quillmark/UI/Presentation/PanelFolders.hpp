#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::kit {

/// Where open and save panels start: the folder the panel asks for when it exists, else the folder last used for
/// the same kind of file in this run, else the user's Documents folder, else the home folder. Never the process's
/// working folder, which under run.sh is the source checkout. Kept in memory for the run.
class PanelFolders final {
public:
    /// The user's home folder ($HOME).
    static std::filesystem::path homeFolder();
    /// The desktop's Documents folder, when it exists.
    static std::optional<std::filesystem::path> documentsFolder();

    explicit PanelFolders(std::filesystem::path home = homeFolder(),
                          std::optional<std::filesystem::path> documents = documentsFolder());

    std::filesystem::path startFolder(const std::optional<std::filesystem::path>& asked, const std::string& kind) const;
    /// Notes the folder of what a panel of that kind chose: the chosen folder itself, or the folder holding the
    /// chosen file or package.
    void remember(const std::string& kind, const std::filesystem::path& chosen, bool chosenIsFolder);

private:
    std::filesystem::path home_;
    std::optional<std::filesystem::path> documents_;
    std::map<std::string, std::filesystem::path> last_;
};

} // namespace qm::kit
