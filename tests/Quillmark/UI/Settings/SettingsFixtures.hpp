#pragma once

#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace qm::testing {

/// The child of `root` with the object name, failing the test when there is none.
template <class T = QWidget> T& child(const QWidget& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    if (found == nullptr)
        throw std::runtime_error(std::string("no ") + name);
    return *found;
}

/// The subtitle a row shows now.
inline std::string subtitleOf(const QWidget& root, const char* rowName) {
    return child<SettingsRow>(root, rowName).subtitleLabel()->text().toStdString();
}

/// Whether the widget would show were its window shown (its own flag and its ancestors' up to `root`).
inline bool shownIn(const QWidget& widget, const QWidget& root) {
    return widget.isVisibleTo(&root);
}

/// Shows a pane in a window of the Settings window's detail size, lets it lay out, and returns it.
template <class Pane> Pane& showPane(Pane& pane, int width = 596, int height = 560) {
    pane.resize(width, height);
    pane.show();
    return pane;
}

} // namespace qm::testing
