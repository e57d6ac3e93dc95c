#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/UI/Shell/ContentRoute.hpp"
#include "Quillmark/UI/Shell/ScreenFactory.hpp"

#include <QWidget>

#include <memory>
#include <optional>

namespace qm {

/// The main window's content area: exactly one screen, chosen from the model's state. When the route changes the
/// screen is dropped and a new one built, even for the same kind of screen with other values; while the route
/// stays, the screen stays (it re-renders itself).
class ContentView final : public QWidget {
    Q_OBJECT

public:
    ContentView(ScreenContext context, ScreenFactory screens, QWidget* parent = nullptr);
    ~ContentView() override;

    const std::optional<ContentRoute>& currentRoute() const { return currentRoute_; }
    QWidget* currentScreen() const { return current_; }
    /// How many screens this view has built.
    int screensBuilt() const { return screensBuilt_; }

private:
    void render();
    std::unique_ptr<QWidget> build(const ContentRoute& route);

    ScreenContext context_;
    ScreenFactory screens_;
    QWidget* current_ = nullptr;
    std::optional<ContentRoute> currentRoute_;
    int screensBuilt_ = 0;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
