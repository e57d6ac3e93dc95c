#pragma once

#include "Quillmark/UI/Kit/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace qm {

/// The workspace on a freedesktop desktop: the Qt clipboard, xdg-open (through Qt) for addresses and files, the
/// file manager's org.freedesktop.FileManager1.ShowItems over D-Bus to show an item (the parent folder opened
/// when no file manager answers), and an editor started with "--line <n> <file>" when one is installed.
class DesktopWorkspace final : public Workspace {
public:
    /// The editor used for a line: "/usr/bin/xed" when it exists, else none.
    static std::optional<std::filesystem::path> defaultEditor();

    explicit DesktopWorkspace(std::optional<std::filesystem::path> editor = defaultEditor());

    void copyToClipboard(const std::string& text) override;
    bool openLink(const std::string& address) override;
    bool reveal(const std::filesystem::path& item) override;
    bool openFile(const std::filesystem::path& file) override;
    bool openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) override;

private:
    std::optional<std::filesystem::path> editor_;
};

} // namespace qm
