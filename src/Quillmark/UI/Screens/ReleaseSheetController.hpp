#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/GitState.hpp"
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"
#include "Quillmark/ReleaseScreens/UpdatePreviewModel.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qm {

namespace kit {
class ElidedLabel;
}

class PlaceholderTextView;
class UpdateWindowPreview;

/// The sheet where every release starts: the next version (or another), the build, the notes, the track, and
/// "Build & Release", which hands them to the app model. It checks what is typed as it is typed and closes once
/// the release has started; the model then shows its progress. It reads the model on the user's input only.
class ReleaseSheetController final : public QDialog {
public:
    /// Version, notes and track are given by "Start Over" (the discarded job's); without notes the sheet opens on the
    /// app's notes draft, and keeps what is typed as that draft until a release starts. `git` is the project
    /// folder's state. None for an app the model doesn't have: there would be nothing to release and no way out.
    static std::unique_ptr<ReleaseSheetController> make(const ScreenContext& context, const Uuid& projectID,
                                                        std::optional<std::string> version,
                                                        std::optional<std::string> notes, std::optional<Uuid> track,
                                                        GitState git);
    ~ReleaseSheetController() override;

    const std::string& version() const { return version_; }
    const std::optional<Uuid>& trackID() const { return trackID_; }
    const std::optional<VersionBump>& bump() const { return bump_; }
    const std::string& baseVersion() const { return start_.baseVersion; }
    bool isStarting() const { return starting_; }
    UpdatePreviewModel& previewModel() { return previewModel_; }

    void render();
    void bumpChanged(int index);
    void trackChanged(int segment);
    void toggleOptions();
    void togglePreview();
    void startRelease();

    /// 600 points wide and as tall as the content is at that width (wrapped lines included).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    ReleaseSheetController(const ScreenContext& context, const Uuid& projectID, std::optional<std::string> version,
                           std::optional<std::string> notes, std::optional<Uuid> track, GitState git);
    void build();
    QWidget* buildOptions(const FeedHistory& history);
    void selectPill(int index);
    void begin(std::string notes);

    ScreenContext context_;
    Uuid projectID_;
    screens::ReleaseSheetStart start_;
    std::string version_;
    std::optional<VersionBump> bump_;
    std::optional<Uuid> trackID_;
    GitState git_;
    screens::MessageLine message_;
    bool starting_ = false;
    UpdatePreviewModel previewModel_;

    QVBoxLayout* mainStack_ = nullptr;
    QWidget* previewRow_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* audience_ = nullptr;
    QLabel* branchLine_ = nullptr;
    PlaceholderTextView* notesView_ = nullptr;
    kit::ElidedLabel* summaryVersion_ = nullptr;
    kit::ElidedLabel* summaryRest_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QWidget* options_ = nullptr;
    QWidget* pills_ = nullptr;
    std::array<QPushButton*, 4> bumpButtons_{};
    QLineEdit* customField_ = nullptr;
    QLineEdit* buildField_ = nullptr;
    QPushButton* releaseButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPointer<UpdateWindowPreview> previewHost_;
};

} // namespace qm
