#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QWidget>

#include "ReleaseCore/Records/Track.hpp"

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace qm {

class Scheduler;
class Workspace;

/// "First, let testers opt in": the code a channel track needs in the app's updater delegate, with a button that
/// copies it and reads "Copied" for 1.5 seconds. Shown by App Settings for a selected channel track and by Add Track
/// for the track being drafted.
class ChannelCodeBox final : public QWidget {
    Q_OBJECT

public:
    /// `workspace` and `scheduler` must outlive the box.
    ChannelCodeBox(Workspace& workspace, Scheduler& scheduler, QWidget* parent = nullptr);

    /// Shows the code for this track; another track starts with the button reading "Copy Code" again.
    void show(const Track& track, const std::string& appName);
    using QWidget::show;

    bool copied() const { return copied_; }
    /// Puts the code, built afresh from the track, on the clipboard as plain text.
    void copyCode();

private:
    void renderButton();

    Workspace* workspace_;
    Scheduler* scheduler_;
    std::optional<Track> track_;
    bool copied_ = false;
    QLabel* explanation_;
    QLabel* code_;
    QWidget* codePanel_;
    QPushButton* copyButton_;
};

} // namespace qm
