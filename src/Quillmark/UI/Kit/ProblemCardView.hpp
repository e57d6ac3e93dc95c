#pragma once

#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QPushButton;
class QVBoxLayout;

namespace qm::kit {

/// What a problem card offers: its buttons and, when it has something to unfold, the toggle's folded title.
struct ProblemCardButtons {
    std::optional<Problem::Action> main;
    std::optional<Problem::Action> secondary;
    /// "Details" when the problem has details, "Show Me How" when it has how-to steps that its main button
    /// doesn't already lead to; none otherwise, and none when one of its buttons is "Show Details".
    std::optional<std::string> toggle;
    bool operator==(const ProblemCardButtons&) const = default;
};

ProblemCardButtons problemCardButtons(const Problem& problem);
/// "<n>. <step>" for each how-to step, counting from 1.
std::vector<std::string> numberedSteps(const std::vector<std::string>& howTo);

/// The one way a failure shows inside a window: the severity's symbol, the title and message, up to two buttons,
/// and the how-to steps and details the user can unfold in place. A screen sets `onAction` to hand the chosen
/// action to the coordinator; "showDetails" the card handles itself. A card keeps the problem it was made with:
/// another problem takes a new card.
class ProblemCardView final : public QWidget, public AccessibleView {
    Q_OBJECT

public:
    /// Compact cards go on the upload screen and in sheets, full-size ones on the home and progress screens.
    ProblemCardView(Problem problem, bool compact, QWidget* parent = nullptr);

    std::function<void(Problem::Action)> onAction;

    const Problem& problem() const { return problem_; }
    bool isUnfolded() const { return detailsView_ != nullptr; }
    QPushButton* mainButton() const { return mainButton_; }
    QPushButton* secondaryButton() const { return secondaryButton_; }
    QPushButton* detailsButton() const { return detailsButton_; }

    void toggleDetails();

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

private:
    void tapped(const std::optional<Problem::Action>& action);
    void titleToggle(const QString& title);
    /// A "Show Details" button reads "Hide Details" while the details are unfolded.
    void titleShowDetails(bool unfolded);

    Problem problem_;
    QVBoxLayout* content_ = nullptr;
    QWidget* detailsView_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QPushButton* secondaryButton_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    std::optional<std::string> toggleTitle_;
};

} // namespace qm::kit
