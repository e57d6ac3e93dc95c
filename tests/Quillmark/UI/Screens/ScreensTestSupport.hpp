#pragma once

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// What the release screens' tests share: apps placed in the model, and finding what a screen shows.
namespace qm::testing {

/// An app of the screens' fixtures saved in the model, with a container folder that exists, and its history.
inline Project placeApp(ScreenHarness& h, Project project, const FeedHistory& history = {}) {
    const auto container = h.root() / (project.name + ".xcodeproj");
    std::filesystem::create_directories(container);
    project.containerPath = container.string();
    project.projectFilePath = container.string();
    h.run(h->saveProject(project));
    h->histories.mutate([&](std::map<Uuid, FeedHistory>& all) { all[project.id] = history; });
    h.queue.runUntilIdle();
    return project;
}

/// A widget of the screen by its object name, or nothing; only widgets still on the screen count.
template <class W = QWidget> W* find(QWidget& screen, const char* name) {
    for (W* widget : screen.findChildren<W*>(QString::fromLatin1(name)))
        if (widget->parentWidget() != nullptr)
            return widget;
    return nullptr;
}

/// Every widget of that name still on the screen.
template <class W = QWidget> std::vector<W*> findAll(QWidget& screen, const char* name) {
    std::vector<W*> found;
    for (W* widget : screen.findChildren<W*>(QString::fromLatin1(name)))
        if (widget->parentWidget() != nullptr)
            found.push_back(widget);
    return found;
}

/// The text of a label or button of that name; empty when there is none.
inline std::string textOf(QWidget& screen, const char* name) {
    if (auto* label = find<QLabel>(screen, name))
        return label->text().toStdString();
    if (auto* button = find<QAbstractButton>(screen, name))
        return button->text().toStdString();
    return {};
}

/// Whether a widget of that name is on the screen and would be shown with it.
inline bool shows(QWidget& screen, const char* name) {
    // A widget added to a shown screen is shown by a posted event.
    QCoreApplication::sendPostedEvents();
    QWidget* widget = find(screen, name);
    return widget != nullptr && widget->isVisibleTo(&screen);
}

/// Shows a screen at a size and saves its picture as <screen>-<state>.png; every text pictured must read on what it
/// is painted on, in the light and the dark palette.
inline void picture(QWidget& screen, const std::string& name, QSize size = QSize(760, 640)) {
    screen.resize(size);
    screen.show();
    // Wrapped text takes a second layout pass once the first has given it its width.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    saveScreenshot(screen, name);
    for (const std::string& problem : contrastProblemsInLightAndDark(screen))
        ADD_FAILURE() << name << ": " << problem;
}

} // namespace qm::testing
