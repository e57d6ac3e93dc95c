#pragma once

// What tests on a real X desktop share (Xvfb with twm, as with-window-manager.sh starts it): keys typed the way a
// user types them, through the X server to whichever window has the focus there, and asking the X server which
// window that is. Offscreen key clicks go straight to a widget and would prove nothing about the focus.
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QWidget>

namespace qm::testing {

/// Where a user who works by keys left the pointer on a window, as focus follows it under twm.
struct PointerSpot {
    const char* name;
    QPoint (*where)(const QWidget& window);
};

/// Where a sheet (and a panel over it) comes, in the middle of the window, and beside it, as after a click on the
/// toolbar.
inline const PointerSpot pointerSpots[] = {
    {"pointer where the sheet comes", [](const QWidget& w) { return QPoint(w.width() / 2, w.height() / 2); }},
    {"pointer beside the sheet", [](const QWidget& w) { return QPoint(20, w.height() - 20); }},
};

/// Whether the test runs on X with a window manager and can type there.
inline bool onXDesktop() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !qEnvironmentVariableIsEmpty("QM_WINDOW_MANAGER") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

/// Runs xdotool and answers what it printed, trimmed; empty when it failed.
inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringLiteral("ok") : out;
}

/// Types `keys` ("ctrl+Return", "Escape") through the X server to the window that has the focus there.
inline bool typeOnX(const QString& keys) {
    return !xdotool({QStringLiteral("key"), keys}).isEmpty();
}

/// The X window that has the keyboard focus, as a decimal id.
inline QString xFocus() {
    return xdotool({QStringLiteral("getwindowfocus")});
}

} // namespace qm::testing
