#pragma once

// What the road's tests share: the shell's queue, Qt's posted work and virtual time run together, the sheets the
// coordinator shows, widgets found by name, and the road's numbered pictures.
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace qm::testing {

class Road final {
public:
    explicit Road(ShellHarness& s) : s_(s) {}

    /// Runs the main queue and Qt's posted events until neither has work left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            const auto ran = s_.queue.runUntilIdle();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (ran == 0 && s_.queue.pendingCount() == 0)
                return;
        }
    }

    /// Runs everything until `done`; whenever nothing is left to run and a sleep is parked on the clock (a wait for
    /// Apple, the model's ticking clock), virtual time moves to that sleep's end.
    bool settleUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const auto check = [&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        while (!check()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            if (!s_.queue.runUntil(check, std::chrono::milliseconds(50)) && s_.clock->sleeperCount() > 0)
                s_.clock->advanceToNextDeadline();
        }
        settle();
        return true;
    }

    /// The newest sheet of that kind the coordinator shows.
    template <class T> T* sheet() const {
        const auto sheets = s_.delegate->coordinator()->presentedSheets();
        for (auto it = sheets.rbegin(); it != sheets.rend(); ++it)
            if (auto* found = dynamic_cast<T*>(*it))
                return found;
        return nullptr;
    }

    /// The visible, live widget of that name (a page being replaced may still hold an old one).
    template <class T = QWidget> T* shownIn(const QWidget& root, const char* name) const {
        for (auto* each : root.findChildren<T*>(QString::fromLatin1(name)))
            if (each->isVisibleTo(&root))
                return each;
        ADD_FAILURE() << "no visible " << name;
        return nullptr;
    }

    template <class T = QWidget> T* namedIn(const QWidget& root, const char* name) const {
        auto* found = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void press(QPushButton* button) const {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    /// Saves `road-NN-<step>.png`, numbered in the order the road takes.
    void picture(QWidget& widget, const std::string& step) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", ++pictures_);
        saveScreenshot(widget, "road-" + std::string(number) + "-" + step);
    }

private:
    ShellHarness& s_;
    int pictures_ = 0;
};

} // namespace qm::testing
