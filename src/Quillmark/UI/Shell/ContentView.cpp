/*
 * Keeps the content area on the screen that the model's state calls for. The observation loop
 * calls render, which asks chooseRoute for the route, stops if it is unchanged, and otherwise has
 * build make the new screen before the old one is deleted. Keyboard focus is looked up before that
 * deletion and handed on after the new screen is shown.
 */
#include "Quillmark/UI/Shell/ContentView.hpp"

#include "Quillmark/UI/Kit/KeyboardFocus.hpp"

#include <QPointer>
#include <QVBoxLayout>

namespace qm {

ContentView::ContentView(ScreenContext context, ScreenFactory screens, QWidget* parent)
    : QWidget(parent), context_(context), screens_(std::move(screens)) {
    setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<ContentView> self(this);
    // The callback holds a guarded pointer, so a pass that comes after the view is gone does
    // nothing.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [self] {
        if (self)
            self->render();
    });
}

// The loop is the last member declared and so the first destroyed, before the context and
// factories that render uses.
ContentView::~ContentView() = default;

void ContentView::render() {
    const ContentRoute route = chooseRoute(context_.model);
    if (currentRoute_ == route)
        return;
    // Recorded before the build, so a render that came in during it for the same route would stop
    // at the comparison above.
    currentRoute_ = route;
    auto screen = build(route);
    // The keyboard was on the screen going (or nowhere): it goes to the new one's primary control, even while a
    // sheet has it, instead of to whatever Qt finds first in the window when the old control goes.
    const QWidget* focused = window()->focusWidget();
    const bool hadKeyboard = focused == nullptr || focused == window() ||
                             (current_ != nullptr && current_->isAncestorOf(focused));
    if (current_ != nullptr) {
        layout()->removeWidget(current_);
        delete current_;
    }
    // Ownership passes from the unique_ptr to Qt's parent tree: adding the screen to the layout
    // makes this view its parent.
    current_ = screen.release();
    ++screensBuilt_;
    layout()->addWidget(current_);
    current_->show();
    if (hadKeyboard)
        kit::focusReplacement(*current_);
}

// Reads the optionals that ContentRoute's factory functions fill for each kind, so a route put
// together by hand must fill the same ones.
std::unique_ptr<QWidget> ContentView::build(const ContentRoute& route) {
    std::unique_ptr<QWidget> screen;
    using Kind = ContentRoute::Kind;
    switch (route.kind) {
    case Kind::home:
        if (screens_.home)
            screen = screens_.home(context_, *route.projectID);
        break;
    case Kind::progress:
        if (screens_.progress)
            screen = screens_.progress(context_, *route.projectID, *route.id);
        break;
    case Kind::upload:
        if (screens_.upload)
            screen = screens_.upload(context_, *route.projectID, *route.id);
        break;
    case Kind::feedUpload:
        if (screens_.feedUpload)
            screen = screens_.feedUpload(context_, *route.projectID, *route.feed);
        break;
    case Kind::welcomeTour:
        if (screens_.welcomeTour)
            screen = screens_.welcomeTour(context_);
        break;
    case Kind::welcome:
        if (screens_.welcome)
            screen = screens_.welcome(context_);
        break;
    case Kind::loading:
        break;
    }
    if (!screen) {
        // The blank placeholder (also for a screen no area provides).
        screen = std::make_unique<QWidget>();
        screen->setObjectName(QStringLiteral("blank"));
    }
    return screen;
}

} // namespace qm
