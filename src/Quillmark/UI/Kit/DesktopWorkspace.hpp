#pragma once

#include "Quillmark/UI/Kit/Workspace.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The workspace on a freedesktop desktop: the Qt clipboard, xdg-open (through Qt) for addresses and files, the
/// file manager's org.freedesktop.FileManager1.ShowItems over D-Bus to show an item (the parent folder opened
/// when no file manager answers), an editor started with "[--line <n>] <file>" when one is installed, and
/// xdg-email for a mail with attachments.
class DesktopWorkspace final : public Workspace {
public:
    /// The editor used for a line: "/usr/bin/xed" when it exists, else none.
    static std::optional<std::filesystem::path> defaultEditor();

    /// The mail composer: "/usr/bin/xdg-email" when it exists, else none.
    static std::optional<std::filesystem::path> defaultMailComposer();

    explicit DesktopWorkspace(std::optional<std::filesystem::path> editor = defaultEditor(),
                              std::optional<std::filesystem::path> mailComposer = defaultMailComposer());

    void copyToClipboard(const std::string& text) override;
    bool openLink(const std::string& address) override;
    bool reveal(const std::filesystem::path& item) override;
    bool openFile(const std::filesystem::path& file) override;
    bool openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) override;
    bool composeMail(const MailDraft& draft) override;

    /// The composer's arguments for a draft: "--utf8", the subject, the body, each attachment, the recipient last.
    /// None when the recipient could be read as an option or an attachment's path is refused.
    static std::optional<std::vector<std::string>> mailArguments(const MailDraft& draft);

private:
    std::optional<std::filesystem::path> editor_;
    std::optional<std::filesystem::path> mailComposer_;
};

} // namespace qm
