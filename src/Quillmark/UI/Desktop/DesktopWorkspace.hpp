#pragma once

#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"

#include <QObject>
#include <QStringList>

class QDBusConnection;

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The workspace on a freedesktop desktop: the Qt clipboard, xdg-open for addresses and files, the file manager's
/// org.freedesktop.FileManager1.ShowItems over D-Bus to show an item (the parent folder opened with xdg-open when no
/// file manager answers), an editor started with "[--line <n>] <file>" when one is installed, and xdg-email for a
/// mail with attachments. xdg-open and xdg-email run as children whose exit status is read, so a desktop without a
/// handler ("xdg-open: no method available") is reported through the failure handler; what they print goes to the
/// log, never to the terminal. A run whose session bus is a private one (run.sh's keyring) names the desktop's bus:
/// the file manager is asked there, and the hand-over programs get it as their session bus.
///
/// A hand-over answers at once: only a file manager that runs (owns its name on the bus) is asked, and it has
/// `fileManagerLimit` to answer before the folder is opened instead; meanwhile, and while a hand-over program runs
/// (for at most `busyLimit`), the pointer shows that something is on its way. Both waits run on the scheduler.
class DesktopWorkspace final : public Workspace {
public:
    /// How long a running file manager has to show an item.
    static constexpr std::chrono::milliseconds fileManagerLimit{2000};
    /// How long at most the pointer shows a hand-over on its way: a handler that stays in the foreground keeps its
    /// opener running long after the hand-over arrived.
    static constexpr std::chrono::milliseconds busyLimit{5000};

    /// The editor used for a line: "/usr/bin/xed" when it exists, else none.
    static std::optional<std::filesystem::path> defaultEditor();
    /// The mail composer: "/usr/bin/xdg-email" when it exists, else none.
    static std::optional<std::filesystem::path> defaultMailComposer();
    /// The opener of addresses and files: "/usr/bin/xdg-open".
    static std::filesystem::path defaultOpener();

    /// The waits of hand-overs run on `scheduler` (Qt's timers when none is given).
    explicit DesktopWorkspace(std::optional<std::filesystem::path> editor = defaultEditor(),
                              std::optional<std::filesystem::path> mailComposer = defaultMailComposer(),
                              std::filesystem::path opener = defaultOpener(),
                              std::optional<std::string> desktopBus = std::nullopt, Scheduler* scheduler = nullptr);
    ~DesktopWorkspace() override;

    void copyToClipboard(const std::string& text) override;
    bool openLink(const std::string& address) override;
    bool reveal(const std::filesystem::path& item) override;
    bool openFile(const std::filesystem::path& file) override;
    bool openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) override;
    bool composeMail(const MailDraft& draft) override;

    /// The composer's arguments for a draft: "--utf8", the subject, the body, each attachment, the recipient last.
    /// None when the recipient could be read as an option or an attachment's path is refused.
    static std::optional<std::vector<std::string>> mailArguments(const MailDraft& draft);

    /// Hand-overs still running (a handler that stays in the foreground keeps its opener running).
    int running() const;

private:
    struct Busy;
    class HandOverWait;

    /// A hand-over starts: the pointer shows it until the wait ends, or `busyLimit` has passed.
    std::shared_ptr<HandOverWait> startWait();
    /// Runs a hand-over program; `failed` runs on the main thread when it can't start or ends unsuccessfully.
    void launch(const std::filesystem::path& program, const QStringList& arguments, std::function<void()> failed);
    /// Opens with xdg-open; a failure is reported as `failure`.
    void open(const QString& target, HandOverFailure failure);
    /// Asks the file manager that owns its name on `bus` to show `item`; `instead` runs when it refuses or doesn't
    /// answer in time.
    void showInFileManager(const QDBusConnection& bus, const std::filesystem::path& item, std::function<void()> instead,
                           std::shared_ptr<HandOverWait> wait);

    std::optional<std::filesystem::path> editor_;
    std::optional<std::filesystem::path> mailComposer_;
    std::filesystem::path opener_;
    std::optional<std::string> desktopBus_;
    std::unique_ptr<Scheduler> ownScheduler_;
    Scheduler* scheduler_;
    std::shared_ptr<Busy> busy_;
    /// The parent of the running hand-overs: they end with the workspace (the opened app, a grandchild, stays).
    QObject children_;
};

} // namespace qm
