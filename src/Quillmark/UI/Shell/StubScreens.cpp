/*
 * Builds simple pages and a dialog from what the model holds at the moment of the call. Each
 * public function looks the project up by id, makes texts that also work when it isn't found, and
 * passes them to page or sheet for layout and an object name. Nothing here connects to the model,
 * so later changes don't show in a widget already built. The finished page or dialog belongs to
 * the caller through the unique_ptr.
 */
#include "Quillmark/UI/Shell/StubScreens.hpp"

#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "ReleaseCore/Records/JobProgress.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::stubs {

namespace {

/// A centred page of a few lines; its object name says which screen it stands for.
std::unique_ptr<QWidget> page(const QString& objectName, std::vector<QWidget*> widgets) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Labels take the column's width and centre their text (a wrapping label left to its own width wraps early);
    // other widgets sit in the middle at their own size.
    for (auto* widget : widgets)
        layout->addWidget(widget, 0, qobject_cast<QLabel*>(widget) != nullptr ? Qt::Alignment() : Qt::AlignHCenter);
    auto view = std::make_unique<kit::PageView>(column, true, 600, 40);
    view->setObjectName(objectName);
    return view;
}

// Hands back the same label, so a label can be made and centred inside the list given to page.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Without a project the icon is still returned, just never given one to display, so the page keeps
// its shape.
QWidget* iconOf(const std::optional<Project>& project, double side) {
    auto* icon = new kit::AppIconView(side);
    if (project)
        icon->display(*project);
    return icon;
}

QString nameOf(const std::optional<Project>& project) {
    return project ? kit::qs(project->name) : QStringLiteral("This app");
}

std::unique_ptr<QDialog> sheet(const QString& objectName, const QString& title, const QString& text) {
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // The layout is installed on the dialog, so each widget added to it becomes the dialog's child
    // and is deleted with it.
    auto* layout = new QVBoxLayout(dialog.get());
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(kit::titleLabel(title));
    layout->addWidget(kit::bodyLabel(text));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so a click emits rejected; without this connection it
    // wouldn't close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    // The height is asked for only now, when all widgets are in the layout; earlier it would come
    // out too small.
    dialog->resize(480, dialog->sizeHint().height());
    return dialog;
}

} // namespace

std::unique_ptr<QWidget> home(const ScreenContext& context, const Uuid& projectID) {
    const auto project = context.model.project(projectID);
    QString status;
    // For an unknown project the status stays empty and its label is blank.
    if (project)
        status = kit::qs(context.model.statusLine(*project).text);
    return page(QStringLiteral("homeScreen"), {iconOf(project, 96), centred(kit::titleLabel(nameOf(project))),
                                               centred(kit::secondaryLabel(status, 13))});
}

std::unique_ptr<QWidget> progress(const ScreenContext& context, const Uuid& projectID, const Uuid& jobID) {
    const auto project = context.model.project(projectID);
    // The lambda returns a copy of the job, so nothing refers into the map once read has returned.
    // Both arms spell out the optional type because the conditional needs one type for the two.
    const auto job = context.model.jobs.read([&](const auto& all) {
        const auto it = all.find(jobID);
        return it == all.end() ? std::optional<ReleaseJob>() : std::optional<ReleaseJob>(it->second);
    });
    auto* ring = new kit::ProgressRingView(140);
    if (project)
        ring->icon().display(*project);
    if (job)
        ring->setFraction(JobProgress::fraction(*job, context.model.clock.get()));
    // Both values go in with a single arg call, so a project name that contains "%2" is left as it
    // is. Without a job the second value is empty, and the space left at the end is trimmed below.
    const QString title =
        QStringLiteral("Releasing %1 %2").arg(nameOf(project), job ? kit::qs(job->version) : QString());
    return page(QStringLiteral("progressScreen"), {ring, centred(kit::titleLabel(title.trimmed()))});
}

// The release id plays no part, so two releases of one project get the same page.
std::unique_ptr<QWidget> upload(const ScreenContext& context, const Uuid& projectID, const Uuid&) {
    const auto project = context.model.project(projectID);
    return page(QStringLiteral("uploadScreen"),
                {iconOf(project, 72), centred(kit::titleLabel(QStringLiteral("Upload %1").arg(nameOf(project))))});
}

std::unique_ptr<QWidget> feedUpload(const ScreenContext& context, const Uuid& projectID, const StagedFeed&) {
    const auto project = context.model.project(projectID);
    return page(
        QStringLiteral("feedUploadScreen"),
        {iconOf(project, 72), centred(kit::titleLabel(QStringLiteral("Upload %1's feed").arg(nameOf(project))))});
}

// The title is fixed, and the project's name is the whole body text.
std::unique_ptr<QDialog> historySheet(const ScreenContext& context, const Uuid& projectID) {
    const auto project = context.model.project(projectID);
    return sheet(QStringLiteral("historySheet"), QStringLiteral("History"), nameOf(project));
}

} // namespace qm::stubs
