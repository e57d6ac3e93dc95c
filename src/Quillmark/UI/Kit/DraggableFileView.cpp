/*
 * Draws a card with a file's icon, name and caption that can be dragged out or double-clicked. A
 * press stores its position in `pressedAt_`, and moves with the left button held are measured from
 * there. Past `dragThreshold` the position is cleared and `startDrag` offers the file as a local
 * URL, so further moves do nothing until the next press. A double click and the accessibility
 * press both end in `reveal`, which passes the file to the workspace.
 */
#include "Quillmark/UI/Kit/DraggableFileView.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace qm::kit {

namespace {

/// The desktop's icon for the file; our own document symbol where the desktop has no icon theme.
QIcon fileIcon(const std::filesystem::path& file) {
    QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(file.string())));
    // An icon can be non-null and still have no sizes, which would give an empty pixmap, so both
    // are checked.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = symbolIcon("doc", QColor(120, 120, 128));
    return icon;
}

} // namespace

DraggableFileView::DraggableFileView(std::filesystem::path file, std::optional<QString> displayName,
                                     const QString& subtitle, Workspace& workspace, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), workspace_(&workspace) {
    installKitAccessibility();
    setObjectName(QStringLiteral("fileCard"));
    // Read from `file_`, as `file` has been moved from. The tooltip and the accessible name use
    // this name even when `displayName` replaces it on the card.
    const QString fileName = QString::fromStdString(file_.filename().string());

    auto* icon = new QLabel;
    icon->setPixmap(fileIcon(file_).pixmap(40, 40));
    icon->setFixedSize(40, 40);
    icon->setScaledContents(false);

    // Cutting in the middle keeps the start of a long name and its extension in view.
    auto* name = new ElidedLabel(Qt::ElideMiddle, displayName.value_or(fileName));
    name->setObjectName(QStringLiteral("fileCardName"));
    name->setFont(systemFont(13, Weight::semibold));
    auto* caption = captionLabel(subtitle);
    caption->setObjectName(QStringLiteral("fileCardSubtitle"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(caption);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(icon, 0, Qt::AlignVCenter);
    rowLayout->addLayout(texts, 1);

    auto* card = new CardView(row, QMargins(12, 12, 16, 12));
    card->setFill(Shade{Tone::controlBackground});
    card->setStroke(std::nullopt);
    card->setCorner(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    setToolTip(plainToolTip(
        QStringLiteral("Drag %1 to your host. Double-click to show it in Finder.").arg(isolatedName(fileName))));
    // Both values go in with one `arg` call: with two chained calls, a file named `a%2.zip` would
    // get the subtitle inside its name.
    setAccessibleName(QStringLiteral("%1, %2. Drag to upload.").arg(isolatedName(fileName), subtitle));
    setCursor(Qt::OpenHandCursor);
}

void DraggableFileView::reveal() {
    workspace_->reveal(file_);
}

void DraggableFileView::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position().toPoint();
}

void DraggableFileView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so a drag begun from that press needs its
    // position stored here.
    pressedAt_ = event->position().toPoint();
    reveal();
}

void DraggableFileView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint now = event->position().toPoint();
    // Measured from the press, not the last move, so slow movement adds up. From (10, 10), a move
    // to (13, 10) is exactly 3 and starts nothing; (13, 11) is about 3.16 and starts the drag.
    if (QLineF(*pressedAt_, now).length() <= dragThreshold)
        return;
    // One press starts at most one drag.
    pressedAt_.reset();
    // `exec` runs an event loop until the drag ends, so the press has to be cleared before this
    // call, not after it.
    startDrag(now);
}

void DraggableFileView::startDrag(const QPoint& at) {
    ++dragsStarted_;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file_.string()))});
    drag->setMimeData(data);
    drag->setPixmap(fileIcon(file_).pixmap(48, 48));
    // Half of 48 each way: the pointer holds the icon by its centre, wherever on the card the
    // press was.
    drag->setHotSpot(QPoint(24, 24));
    Q_UNUSED(at);
    if (runDrag) {
        runDrag(*drag);
        // Qt disposes of a drag that went through its own loop; one handed to `runDrag` is freed
        // here, or it would stay until the card goes.
        drag->deleteLater();
        return;
    }
    // Copy only: nothing inside Quillmark accepts a file card's drag.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace qm::kit
