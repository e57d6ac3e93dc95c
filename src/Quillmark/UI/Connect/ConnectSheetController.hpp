#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QDialog>

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "Quillmark/UI/Connect/ConnectSession.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qm {

/// Makes the hosting guide (its request, `HostingGuideRequest`, is the kit's) as a sheet over `parent` (the Cloudflare
/// set-up area provides it; the shell plugs it in).
using HostingGuideFactory = std::function<QDialog*(QWidget* parent, HostingGuideRequest request)>;

/// "Connect an App": one page per phase of a connect session, each button calling one operation of the session,
/// opening a sheet of its own (the review of the plan, the hosting guide) or closing. A page is rebuilt only when
/// the phase changes; typing, a new plan, a problem or an error only update the live controls of the page shown.
/// When the session is done the sheet closes and asks the coordinator for the follow-up sheet.
class ConnectSheetController final : public QDialog {
    Q_OBJECT

public:
    ConnectSheetController(ScreenContext context, std::shared_ptr<ConnectSession> session, QWidget* parent = nullptr);
    ~ConnectSheetController() override;

    const std::shared_ptr<ConnectSession>& session() const { return session_; }
    void setHostingGuideFactory(HostingGuideFactory factory) { hostingGuideFactory_ = std::move(factory); }

    // Actions.
    void cancel();
    void chooseScheme();
    void connectOther(std::size_t index);
    void openExistingSettings();
    void setUpOnCloudflare();
    void reviewChanges();
    void applySetUp();
    void doItMyselfTapped();
    /// Takes the hosting guide's result: its folder into the field, the result into the session.
    void useHostingResult(R2HostingResult result);
    void dismissGuide();

    /// Every way of closing goes through here: the guide closes and the hosting's key claim is dropped first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void buildPage(const ConnectSession::Phase& phase);
    void refresh();
    void installPage(QWidget* page);
    QWidget* makeHeader(const QString& title, const QString& subtitle);
    QWidget* makeProgressPage(const ConnectSession::Phase& phase);
    QWidget* makeSchemePage(const ConnectSession::Phase& phase);
    QWidget* makeFailurePage(const ConnectSession::Phase& phase);
    QWidget* makeAlreadyConnectedPage(const ConnectSession::Phase& phase);
    QWidget* makeByHandPage();
    QWidget* makeSetupPage();
    void closeAndFollowUp(const Uuid& projectID);

    ScreenContext context_;
    std::shared_ptr<ConnectSession> session_;
    HostingGuideFactory hostingGuideFactory_;
    std::optional<ConnectSession::Phase> renderedPhase_;
    QVBoxLayout* container_ = nullptr;
    QWidget* page_ = nullptr;
    QPointer<QLineEdit> urlField_;
    QPointer<QLabel> feedPreview_;
    QPointer<QLabel> feedAddress_;
    QPointer<QLabel> feedCheckmark_;
    QPointer<QLabel> urlProblem_;
    QPointer<QPushButton> reviewButton_;
    QPointer<QPushButton> setUpButton_;
    QPointer<QPushButton> byHandButton_;
    QPointer<QLabel> applyError_;
    QPointer<QWidget> stepsStack_;
    QPointer<QDialog> guide_;
    /// A press of "Set Up" or "I'll do it myself" that hasn't ended: the buttons stay disabled, so a double press
    /// can't run either twice.
    bool setUpPressed_ = false;
    bool byHandPressed_ = false;
    bool closing_ = false;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
