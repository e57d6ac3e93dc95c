#pragma once

#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QDrag;

namespace qm {
class Workspace;
}

namespace qm::kit {

/// How far (in design points) the pointer must move from the press before a file card starts a drag: more than
/// this, never exactly this.
inline constexpr double dragThreshold = 3.0;

/// A card for one release file that the user drags out to their host (a file manager, a browser's upload page,
/// an FTP program) or double-clicks to show in the file manager. Its drags can't be dropped inside Quillmark.
class DraggableFileView final : public QWidget, public AccessibleView {
    Q_OBJECT

public:
    /// `workspace` must outlive the card. The display name defaults to the file's name.
    DraggableFileView(std::filesystem::path file, std::optional<QString> displayName, const QString& subtitle,
                      Workspace& workspace, QWidget* parent = nullptr);

    const std::filesystem::path& file() const { return file_; }
    /// Shows the file in the file manager (a double click, or the accessibility press).
    void reveal();
    /// How many drags this card started.
    int dragsStarted() const { return dragsStarted_; }
    /// Runs a started drag; empty: Qt's own drag loop. Tests set it, since no drag can complete without a pointer.
    std::function<void(QDrag&)> runDrag;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    bool takesAccessiblePress() const override { return true; }
    void accessiblePress() override { reveal(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void startDrag(const QPoint& at);

    std::filesystem::path file_;
    Workspace* workspace_;
    std::optional<QPoint> pressedAt_;
    int dragsStarted_ = 0;
};

} // namespace qm::kit
