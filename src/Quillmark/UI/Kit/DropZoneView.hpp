#pragma once

#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace qm::kit {

/// The Xcode project or workspace among dropped files: first any item whose extension, lower-cased, is
/// "xcodeproj" or "xcworkspace"; else, item by item, the folder's one direct child with the exact extension
/// "xcworkspace", else its one "xcodeproj". None when no item gives one.
std::optional<std::filesystem::path> projectInDrop(const std::vector<std::filesystem::path>& items);

/// The welcome screen's drop target around a content widget the owner supplies. It accepts file drags from other
/// applications only, highlights while a drag that holds a project hovers, and hands the project to `onDrop`.
class DropZoneView final : public QWidget, public AccessibleView {
    Q_OBJECT

public:
    /// Takes ownership of `content`.
    explicit DropZoneView(QWidget* content, QWidget* parent = nullptr);

    std::function<void(const std::filesystem::path&)> onDrop;
    bool isHighlighted() const { return highlighted_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHighlighted(bool highlighted);

    bool highlighted_ = false;
};

} // namespace qm::kit
