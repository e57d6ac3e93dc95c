/*
 * Takes an Xcode project dropped from another application and paints the dashed area that invites
 * it. Entering and dropping run the same search: `droppedFiles` reads the local paths from the
 * event and `projectInDrop` picks a project among them. Entering with a project turns the
 * highlight on, and leaving or dropping turns it off. Nothing but that highlight is kept between
 * the events, so the drop searches again before it calls `onDrop`.
 */
#include "Quillmark/UI/Kit/DropZoneView.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <system_error>

namespace qm::kit {

namespace {

/// The folder's single child with the exact extension, if there is exactly one.
std::optional<std::filesystem::path> onlyChild(const std::vector<std::filesystem::path>& children,
                                               const char* extension) {
    std::optional<std::filesystem::path> found;
    for (const auto& child : children) {
        if (child.extension() != extension)
            continue;
        // A second match makes the choice ambiguous: A.xcodeproj beside B.xcodeproj gives none,
        // not the first one.
        if (found)
            return std::nullopt;
        found = child;
    }
    return found;
}

/// Dropped files, when the drag holds only local files and comes from another application.
std::vector<std::filesystem::path> droppedFiles(const QDropEvent& event) {
    std::vector<std::filesystem::path> files;
    // The source is non-null when the drag began in a widget of this application.
    if (event.source() != nullptr || !event.mimeData()->hasUrls())
        return files;
    for (const QUrl& url : event.mimeData()->urls()) {
        // One web address among the files refuses the whole drag, not just that item.
        if (!url.isLocalFile())
            return {};
        files.emplace_back(url.toLocalFile().toStdString());
    }
    return files;
}

} // namespace

std::optional<std::filesystem::path> projectInDrop(const std::vector<std::filesystem::path>& items) {
    // A container dropped directly wins over one inside a dropped folder, whatever their order,
    // which is why this loop finishes before folders are opened.
    for (const auto& item : items)
        if (isXcodeContainer(item))
            return item;
    for (const auto& item : items) {
        std::vector<std::filesystem::path> children;
        std::error_code error;
        // `increment(error)` reports a failure where `++it` would throw. An item that can't be
        // listed, such as a plain file, simply has no children, and the search looks no deeper
        // than one level.
        for (std::filesystem::directory_iterator it(item, error), end; !error && it != end; it.increment(error))
            children.push_back(it->path());
        // A workspace comes before a project: App.xcworkspace beside App.xcodeproj gives the
        // workspace. With two workspaces and one project, the project is taken.
        if (auto workspace = onlyChild(children, ".xcworkspace"))
            return workspace;
        if (auto project = onlyChild(children, ".xcodeproj"))
            return project;
    }
    return std::nullopt;
}

DropZoneView::DropZoneView(QWidget* content, QWidget* parent) : QWidget(parent) {
    installKitAccessibility();
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Drop an Xcode project here"));
    auto* layout = new QGridLayout(this);
    // The content sits a little below the middle, at least 30 points from the top and 20 from the sides.
    layout->setContentsMargins(20, 30, 20, 23);
    // Margins of 30 above and 23 below move the centre down by (30 - 23) / 2 = 3.5 points.
    layout->addWidget(content, 0, 0, Qt::AlignCenter);
}

void DropZoneView::dragEnterEvent(QDragEnterEvent* event) {
    if (projectInDrop(droppedFiles(*event))) {
        setHighlighted(true);
        // Answers with a copy even when the source proposed a move, so the source isn't told that
        // its project was moved away.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropZoneView::dragLeaveEvent(QDragLeaveEvent*) {
    setHighlighted(false);
}

void DropZoneView::dropEvent(QDropEvent* event) {
    // Cleared before the search so that both outcomes end unlit; Qt sends no leave event after a
    // drop.
    setHighlighted(false);
    const auto project = projectInDrop(droppedFiles(*event));
    if (!project) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Calling an empty `std::function` would throw; without a handler the drop is accepted and
    // nothing more happens.
    if (onDrop)
        onDrop(*project);
}

void DropZoneView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void DropZoneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 1.5 wide and centred on the path, so it reaches 0.75 outwards; the inset of 1.5
    // keeps the outline from being cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 18, 18);
    painter.fillPath(path, color(Shade{Tone::accent, highlighted_ ? 0.16 : 0.06}, palette()));
    QPen pen(color(Shade{Tone::accent, highlighted_ ? 0.9 : 0.45}, palette()), 1.5);
    // Qt's dash lengths are in pen widths: 7 points drawn, 6 blank.
    pen.setDashPattern({7 / 1.5, 6 / 1.5});
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace qm::kit
