/*
 * Builds the main window from a sidebar and a content view in a splitter with a toolbar above, and
 * keeps its layout between runs. The constructor creates the widgets, restores the stored frame
 * and split, registers with the coordinator and only then starts the observation loop, whose
 * updateChrome needs all of them. From then on the model decides whether the toolbar and sidebar
 * show, and the user can toggle the sidebar too. Closing only hides the window, and hiding it
 * saves the layout that restoreFrame reads next time.
 */
#include "Quillmark/UI/Shell/MainWindow.hpp"

#include "Platform/Defaults/Defaults.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>

#include <string>

namespace qm {

namespace {

/// The window's frame and its split, kept the way the platform's frame autosave names do.
constexpr DefaultsKey<std::string> frameKey{"MainWindow", ""};
constexpr DefaultsKey<std::string> splitKey{"MainSplit", ""};

// Qt's saved states are binary and the settings hold strings, hence the base64. Without defaults
// the result is empty, which restoreFrame takes as nothing stored.
QByteArray stored(const Defaults* defaults, const DefaultsKey<std::string>& key) {
    if (defaults == nullptr)
        return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(defaults->get(key)));
}

} // namespace

MainWindow::MainWindow(Coordinator& coordinator, ScreenFactory screens, QWidget* parent)
    : QMainWindow(parent), coordinator_(&coordinator) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillmark"));
    const ScreenContext context = coordinator.context();

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("MainSplit"));
    splitter_->setChildrenCollapsible(false);
    // The sidebar's factory has to be used before screens is moved into the content view below.
    auto sidebar = screens.sidebar ? screens.sidebar(context) : std::make_unique<QWidget>();
    sidebar_ = sidebar.release();
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    content_ = new ContentView(context, std::move(screens));
    content_->setMinimumWidth(contentMinimum);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(content_);
    // A splitter lowers each widget it takes, so screen readers would hear the screen before the sidebar.
    sidebar_->stackUnder(content_);
    // Lets the sidebar go down to width 0 in spite of its minimum width, while the content keeps
    // its own. Both calls go by index, so they come after the widgets are added.
    splitter_->setCollapsible(0, true);
    splitter_->setCollapsible(1, false);
    // Extra width goes to the content when the window grows, and the sidebar keeps its width.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarWidth_, firstSize.width() - sidebarWidth_});
    setCentralWidget(splitter_);
    setMinimumSize(minimumSize);

    toolbar_ = new QToolBar(QStringLiteral("Main"));
    toolbar_->setObjectName(QStringLiteral("Main"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps the main window's own toolbar menu, from which the toolbar could be hidden, from
    // opening here.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setIconSize(QSize(18, 18));
    toggleSidebar_ = toolbar_->addAction(kit::symbolIcon("sidebar.left", kit::Tone::secondaryLabel),
                                         QStringLiteral("Toggle Sidebar"));
    toggleSidebar_->setObjectName(QStringLiteral("toggleSidebar"));
    toggleSidebar_->setToolTip(kit::plainToolTip(QStringLiteral("Show or hide the sidebar")));
    connect(toggleSidebar_, &QAction::triggered, this, &MainWindow::toggleSidebar);
    // An empty widget that takes up the free width and so pushes App Settings to the far end.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    appSettings_ =
        toolbar_->addAction(kit::symbolIcon("gearshape", kit::Tone::secondaryLabel), QStringLiteral("App Settings"));
    appSettings_->setObjectName(QStringLiteral("appSettings"));
    appSettings_->setToolTip(kit::plainToolTip(QStringLiteral("This app's settings")));
    connect(appSettings_, &QAction::triggered, this, &MainWindow::showAppSettings);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    // Heard before the sidebar and the screen below it, not after them as the last child added.
    toolbar_->stackUnder(splitter_);

    restoreFrame();
    coordinator.setMainWindow(this);
    QPointer<MainWindow> self(this);
    observation_ = std::make_unique<ObservationLoop>(context.mainQueue, [self] {
        if (self)
            self->updateChrome();
    });
}

MainWindow::~MainWindow() {
    // Ends the loop while the window is still whole. The guarded pointer in its callback is
    // cleared only later, in the base class destructors, so it would not stop an update during
    // teardown.
    observation_.reset();
}

void MainWindow::updateChrome() {
    AppModel& model = coordinator_->model();
    const bool hasProjects = model.projects.read([](const auto& all) { return !all.empty(); });
    // The wanted state of toolbar and sidebar. The comparison below holds when the sidebar
    // disagrees with it: collapsed while this is true, or open while it is false.
    chrome_ = hasProjects && !model.showsWelcomeTour.get();
    // Before the load has finished the sidebar is left as it is.
    if (model.isLoaded.get() && isSidebarCollapsed() == chrome_)
        setSidebarCollapsed(!chrome_);
    toolbar_->setVisible(chrome_);
    const auto selected = model.selectedProjectID.get();
    // A selection the model doesn't have hides the button as well, the same test the menu's
    // command makes.
    appSettings_->setVisible(selected && model.project(*selected));
}

void MainWindow::showAppSettings() {
    const auto selected = coordinator_->model().selectedProjectID.get();
    if (selected)
        coordinator_->showAppSettings(*selected, AppSettingsTab::updates);
}

// Collapsed means either no width, as after dragging the handle to the edge, or hidden.
// isVisibleTo leaves the window's own visibility out, so a sidebar in a hidden window can still
// count as open.
bool MainWindow::isSidebarCollapsed() const {
    const auto sizes = splitter_->sizes();
    return sizes.isEmpty() || sizes.front() == 0 || !sidebar_->isVisibleTo(this);
}

void MainWindow::toggleSidebar() {
    setSidebarCollapsed(!isSidebarCollapsed());
}

void MainWindow::setSidebarCollapsed(bool collapsed) {
    if (collapsed) {
        // The width has to be read before hiding, since a splitter reports 0 for a hidden child. A
        // width of 0 isn't kept, so collapsing twice still remembers the last open width.
        if (const auto sizes = splitter_->sizes(); !sizes.isEmpty() && sizes.front() > 0)
            sidebarWidth_ = sizes.front();
        sidebar_->hide();
        splitter_->setSizes({0, std::max(splitter_->width(), contentMinimum)});
    } else {
        sidebar_->show();
        // With the splitter 1000 wide, a remembered width of 220 and a content minimum of at most
        // 780, the sizes become 220 and 780. In a narrower splitter the total is raised so that
        // the content's share never falls below its minimum.
        const int total = std::max(splitter_->width(), sidebarWidth_ + contentMinimum);
        splitter_->setSizes({sidebarWidth_, total - sidebarWidth_});
    }
}

void MainWindow::showWindow() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close button and Close hide the window; it is never closed.
    event->ignore();
    hide();
}

void MainWindow::hideEvent(QHideEvent* event) {
    // Closing ends here too, because closeEvent hides the window.
    saveFrame();
    QMainWindow::hideEvent(event);
}

void MainWindow::saveFrame() const {
    const auto& defaults = coordinator_->model().env.defaults;
    if (!defaults)
        return;
    try {
        // If this write throws, the split below isn't written either, and both keep their earlier
        // values.
        defaults->set(frameKey, saveGeometry().toBase64().toStdString());
        defaults->set(splitKey, splitter_->saveState().toBase64().toStdString());
    } catch (const std::exception&) {
        // The frame is a nicety: an unwritable settings file keeps the window as it is.
    }
}

void MainWindow::restoreFrame() {
    const Defaults* defaults = coordinator_->model().env.defaults.get();
    const QByteArray split = stored(defaults, splitKey);
    if (!split.isEmpty()) {
        // Needs both children in the splitter already. sidebarWidth_ isn't changed here, so a
        // sidebar restored as collapsed opens at the default width.
        splitter_->restoreState(split);
        // A sidebar stored at no width is a collapsed one: hidden, so Tab never stops in it.
        if (const auto sizes = splitter_->sizes(); !sizes.isEmpty() && sizes.front() == 0)
            sidebar_->hide();
    }
    const QByteArray frame = stored(defaults, frameKey);
    // Geometry that Qt can't read makes this false, and the window falls through to its first
    // size.
    if (!frame.isEmpty() && restoreGeometry(frame))
        return;
    resize(firstSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // Half the size is taken off the centre to get the top left corner: for a 1000 by 700
        // window and an area centred on (959, 519), that is (459, 169).
        move(area.center() - QPoint(firstSize.width() / 2, firstSize.height() / 2));
    }
}

} // namespace qm
