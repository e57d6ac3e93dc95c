#pragma once

#include "ReleaseCore/Records/Project.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace qm::kit {
class AppIconView;
class CardView;
class ElidedLabel;
} // namespace qm::kit

namespace qm {

/// One row of the sidebar: the app's icon tile and name and, at the trailing edge, its status: a percentage while
/// a release runs, or an orange badge ("Needs you", "Set up", "Finish setup", "Upload"). A long name gives way
/// first, so the status always shows whole.
class SidebarRowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 40;

    explicit SidebarRowView(QWidget* parent = nullptr);

    void configure(const Project& project, const std::optional<std::string>& status);

    kit::ElidedLabel* nameLabel() const { return name_; }
    QLabel* accessoryLabel() const { return accessory_; }
    QLabel* badgeLabel() const { return badgeLabel_; }
    kit::CardView* badge() const { return badge_; }

private:
    kit::AppIconView* icon_;
    kit::ElidedLabel* name_;
    QLabel* accessory_;
    QLabel* badgeLabel_;
    kit::CardView* badge_;
};

} // namespace qm
