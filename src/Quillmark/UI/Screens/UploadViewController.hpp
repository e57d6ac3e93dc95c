#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/HostUploadState.hpp"
#include "Quillmark/Model/UploadCheckState.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "Quillmark/ReleaseScreens/UploadScreenState.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace qm {

/// What a project shows while a finished release, or a staged feed update, still has to reach its host: where
/// the files go, the files in upload order, the upload itself when the app has a host or the steps to do by hand,
/// and the check that they are live. The page is built once; the check panel and the host panel follow the model
/// and are rebuilt only when their own state changes.
class UploadViewController final : public QWidget {
public:
    using Content = screens::UploadContent;

    UploadViewController(const ScreenContext& context, const Uuid& projectID, Content content,
                         QWidget* parent = nullptr);
    ~UploadViewController() override;

    const Content& content() const { return content_; }
    /// How many times each panel was built.
    int checkBuilds() const { return checkBuilds_; }
    int hostBuilds() const { return hostBuilds_; }

    void renderCheck();
    void renderHostUpload();
    void check();
    void uploadToHost();
    void done();
    void later();
    void showInFinder();
    void copyLinks();

private:
    void buildPage();
    /// Builds the page again when the app's host changed since it was built (set up or removed in App Settings while
    /// the screen shows): by-hand steps and a host's upload are different pages.
    void rebuildForANewHost();
    /// The button Return presses: the upload, else the check, else "Done", whichever is shown.
    void pressWaitedOnButton();
    QWidget* stepCard(const screens::UploadStep& step);
    void handleProblemAction(Problem::Action action, const Problem& problem, bool hostPanel);
    Uuid checkKey() const { return screens::uploadCheckKey(projectID_, content_); }

    ScreenContext context_;
    Uuid projectID_;
    Content content_;
    QVBoxLayout* column_ = nullptr;
    QWidget* checkHolder_ = nullptr;
    QVBoxLayout* checkLayout_ = nullptr;
    QWidget* hostHolder_ = nullptr;
    QVBoxLayout* hostLayout_ = nullptr;
    /// The host the page was built for; none: by hand.
    std::optional<UploadHost> builtHost_;
    /// The check state the panel last showed; none: never rendered.
    std::optional<UploadCheckState> renderedState_;
    /// The host upload the panel last showed, and whether its check was running: none until the first render, so
    /// a panel shown for no upload differs from one never shown.
    std::optional<std::pair<std::optional<HostUploadState>, bool>> renderedHostUpload_;
    QPointer<QPushButton> laterButton_;
    QPointer<QPushButton> uploadButton_;
    QPointer<QPushButton> checkButton_;
    QPointer<QPushButton> doneButton_;
    int checkBuilds_ = 0;
    int hostBuilds_ = 0;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
