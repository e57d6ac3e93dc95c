#pragma once

#include "Hosting/R2Host.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideBlockViews.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideState.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class HostingGuideStepCard;

/// The "Set Up Hosting on Cloudflare" sheet. It leads the user to an R2 bucket that serves the app's update
/// address and an upload key for it, and hands the result to whoever opened it: automatically, following a
/// `CloudflareSetupSession` from the address and the browser sign-in to a finished set-up, or by hand ("Use a
/// Key"), through four cards in the Cloudflare dashboard that end with a key the user pastes and tests here.
///
/// The opener makes the session and keeps deciding about it; the sheet ends it whenever it goes away. It hands a
/// result over through `onUse` (then closes, unless the opener closed it already), and Close and Escape run
/// `onClose`; closing it otherwise (its opener, the window's own button) runs neither. Window-modal; main thread
/// only.
class CloudflareHostingGuide final : public QDialog {
    Q_OBJECT

public:
    /// Builds the R2 client the by-hand key is tested with (the settings and the trimmed secret).
    using MakeR2Host =
        std::function<std::shared_ptr<const R2Host>(const R2UploadSettings& settings, const std::string& secret)>;

    struct Options {
        std::string appName;
        std::shared_ptr<CloudflareSetupSession> session;
        std::function<void(R2HostingResult)> onUse;
        std::function<void()> onClose;
        /// The environment's makeR2Host when empty.
        MakeR2Host makeR2Host;
    };

    CloudflareHostingGuide(const ScreenContext& context, Options options, QWidget* parent = nullptr);
    ~CloudflareHostingGuide() override;

    /// The sheet's own state, as it stands.
    const HostingGuideState& state() const { return state_; }
    const std::shared_ptr<CloudflareSetupSession>& session() const { return options_.session; }
    /// The cards shown now, in order.
    std::vector<HostingGuideStepCard*> cardViews() const;

    /// Close: ends the session, then runs onClose and closes the sheet. (Not `close()`, which would hide
    /// QWidget::close, the way an opener closes the guide without being called back.)
    void closeGuide();
    /// Hands a finished automatic set-up over: its claim is taken first, then the session ends.
    void useResult(const CloudflareHostingResult& result);
    /// Tests the typed key against the bucket and the address.
    void checkConnection();
    /// Hands the tested key over.
    void useTypedKey();
    /// The by-hand test's outcome, from the test's task: what a passed test tested, or the failure's sentence.
    void connectionChecked(std::optional<HostingGuideConnection> passed, std::optional<std::string> failure);

protected:
    /// Escape is Close.
    void keyPressEvent(QKeyEvent* event) override;
    /// Opens ready to type the address, else on the first step's button.
    void showEvent(QShowEvent* event) override;
    /// Closed by its opener or by the window's own button: the session ends, nobody is called back.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void render();
    void act(hosting_guide::Action action);
    void editKeyField(HostingGuideKeyField field, const std::string& text);
    void setUsesKey(bool usesKey);
    HostingGuideInputs inputs() const;
    /// Ends the session, however the sheet goes (a second end finds nothing to do).
    void endSession();
    /// Hands a result to the opener and closes.
    void handOver(R2HostingResult result);

    ScreenContext context_;
    Options options_;
    HostingGuideState state_;
    HostingGuideHandlers handlers_;

    QLabel* subtitle_;
    QCheckBox* usesKey_;
    QScrollArea* scroll_;
    QVBoxLayout* cards_;
    std::vector<HostingGuideStepCard*> cardViews_;
    QPushButton* closeButton_;
    std::unique_ptr<ObservationLoop> observation_;
    /// The by-hand key's test under way: stopped when the sheet goes.
    OwnedTask connectionCheck_;
};

} // namespace qm
