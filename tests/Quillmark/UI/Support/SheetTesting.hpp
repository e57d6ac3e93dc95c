#pragma once

// What tests of sheets share: a main window to show them on, the model's queue and Qt's posted work run to their
// end together, and finding a sheet's widgets by name.
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>

namespace qm::testing {

/// The main window sheets are shown on, at its smallest size, so they are window-modal sheets as the coordinator
/// presents them and held inside it by the app's rule. Declare it before the harness: sheets the harness's
/// coordinator keeps are deleted before their window.
struct SheetHost {
    SheetHost() {
        // The main window's menus: a sheet leaves them uncovered.
        for (const char* menu : {"File", "Edit", "View", "Window", "Help"})
            window.menuBar()->addMenu(QString::fromLatin1(menu));
        window.setCentralWidget(new QWidget);
        window.resize(820, 600);
        window.show();
        // Under a window manager, framed before any sheet comes, as the app's window long is.
        (void)QTest::qWaitForWindowExposed(&window);
    }
    void present(QDialog& sheet) {
        sheet.setParent(&window, sheet.windowFlags() | Qt::Dialog);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.open();
        // Framed too, and placed again by its frame.
        (void)QTest::qWaitForWindowExposed(&sheet);
    }
    kit::SheetPlacement placement;
    QMainWindow window;
};

/// Runs the model's queue and Qt's posted events (queued calls, deferred deletes) until neither has work left.
inline void settle(ScreenHarness& h) {
    for (int round = 0; round < 20; ++round) {
        const auto ran = h.queue.runUntilIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ran == 0 && h.queue.pendingCount() == 0)
            return;
    }
}

/// Runs the model's queue (waiting for background work) until `done`, then settles.
inline void settleUntil(ScreenHarness& h, const std::function<bool()>& done) {
    EXPECT_TRUE(h.runUntil([&] {
        QCoreApplication::processEvents();
        return done();
    }));
    settle(h);
}

template <class T = QWidget> T* named(const QWidget& root, const char* name) {
    auto* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

/// The visible, live widget of that name (a page being replaced may still hold an old one until it is deleted).
template <class T = QWidget> T* shown(const QWidget& root, const char* name) {
    for (auto* each : root.findChildren<T*>(QString::fromLatin1(name)))
        if (each->isVisibleTo(&root))
            return each;
    ADD_FAILURE() << "no visible " << name;
    return nullptr;
}

inline void click(QPushButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

/// The sheets the coordinator was asked to present, of one kind.
template <class T> T* presented(ScreenHarness& h) {
    for (auto it = h.coordinator.sheets.rbegin(); it != h.coordinator.sheets.rend(); ++it)
        if (auto* sheet = dynamic_cast<T*>(it->get()))
            return sheet;
    return nullptr;
}

} // namespace qm::testing
