#pragma once

#include "ReleaseCore/Records/Problem.hpp"

#include <QDialog>

#include <string>

namespace qm {

class Workspace;

/// What "Copy Details" puts on the clipboard: the title, a line feed, the message, two line feeds, the details.
std::string howToDetailsText(const Problem& problem);

/// The small sheet that explains one problem: its title and message, its how-to steps numbered from 1, and its
/// details in a box the user can copy. Built once; the opener titles it with the problem's title.
class HowToController final : public QDialog {
    Q_OBJECT

public:
    /// `workspace` must outlive the sheet.
    HowToController(Problem problem, Workspace& workspace, QWidget* parent = nullptr);

    void copyDetails();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Problem problem_;
    Workspace* workspace_;
};

} // namespace qm
