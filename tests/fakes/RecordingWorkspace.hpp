#pragma once

#include "Quillmark/UI/Desktop/Workspace.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::fakes {

/// Records what a screen asked of the desktop, and applies the same refusals as the real workspace (a path that
/// isn't absolute or climbs with "..", an address that isn't http, https or mailto), so tests see what would
/// really have been opened. openFile records a reveal for anything that may not be opened directly.
class RecordingWorkspace final : public Workspace {
public:
    struct EditorOpen {
        std::filesystem::path file;
        std::optional<std::int64_t> line;
        bool operator==(const EditorOpen&) const = default;
    };

    void copyToClipboard(const std::string& text) override { clipboard.push_back(text); }

    bool openLink(const std::string& address) override {
        if (!workspace::isOpenableLink(address) || !linksOpen)
            return false;
        links.push_back(address);
        return true;
    }

    bool reveal(const std::filesystem::path& item) override {
        if (!workspace::isAcceptablePath(item))
            return false;
        revealed.push_back(item);
        return true;
    }

    bool openFile(const std::filesystem::path& file) override {
        if (!workspace::isAcceptablePath(file))
            return false;
        if (!workspace::mayOpenDirectly(file))
            return reveal(file);
        opened.push_back(file);
        return true;
    }

    bool openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) override {
        if (!workspace::isAcceptablePath(file))
            return false;
        editor.push_back(EditorOpen{file, line});
        return true;
    }

    bool composeMail(const MailDraft& draft) override {
        if (!mailComposer)
            return false;
        for (const auto& attachment : draft.attachments)
            if (!workspace::isAcceptablePath(attachment))
                return false;
        mails.push_back(draft);
        return true;
    }

    /// The desktop turning down, after the call returned, something it had taken (xdg-open finding no handler).
    void failLater(const HandOverFailure& failure) const { reportFailure(failure); }

    /// Whether the desktop has a mail composer, and whether it opens addresses at all (a desktop without any
    /// handler opens none).
    bool mailComposer = true;
    bool linksOpen = true;

    std::vector<std::string> clipboard; ///< every text copied, in order
    std::vector<std::string> links;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;
    std::vector<EditorOpen> editor;
    std::vector<MailDraft> mails;
};

} // namespace qm::fakes
