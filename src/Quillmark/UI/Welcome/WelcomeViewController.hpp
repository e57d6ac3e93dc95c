#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Welcome/WelcomeChecks.hpp"

#include "Platform/Observation/ObservationLoop.hpp"

#include <QWidget>

#include <memory>

class QPushButton;

namespace qm::kit {
class DropZoneView;
}

namespace qm {

class CentredFlowLayout;

/// The first-run welcome screen: the app's icon and an invitation to connect a first app by dropping its Xcode
/// project onto the drop zone or choosing it, and three pills that show whether this machine's Xcode, signing
/// certificate and Apple notarization are ready, each with a way to fix what is missing. The pills follow the
/// model's environment status; the screen never starts a check itself.
class WelcomeViewController final : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeViewController(ScreenContext context, QWidget* parent = nullptr);
    ~WelcomeViewController() override;

    kit::DropZoneView* dropZone() const { return dropZone_; }
    QPushButton* chooseButton() const { return choose_; }
    /// The row of the three pills.
    QWidget* checksRow() const { return checks_; }

private:
    void refreshChecks();
    QWidget* makeCheck(const WelcomeCheck& check);
    void perform(WelcomeCheck::Action action);
    void showXcodeHelp();

    ScreenContext context_;
    kit::DropZoneView* dropZone_;
    QPushButton* choose_;
    QWidget* checks_;
    CentredFlowLayout* checksLayout_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
