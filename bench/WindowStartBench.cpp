// Quillmark's start to its first painted window, whole process, under a display (Xvfb for the script): `app <home>`
// starts the app as the program does, on simulated services over the data folder in <home>, and ends at the first
// paint of the main window after the model has loaded (the sidebar and the selected app's home drawn); it prints
// when the window was first painted at all and when it was painted loaded. `app-all <home>` goes on until every
// app's history has been read as well (the model reads the others after the first paint) and ends there. `bare`
// shows an empty Qt main window of the same size and ends at its first paint: the cost of starting Qt itself. Run
// by bench/window-start.sh.
#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"
#include "Quillmark/UI/Desktop/QtMainQueue.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Shell/AppDelegate.hpp"
#include "Quillmark/UI/Shell/ShellFactories.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

using namespace qm;
using Steady = std::chrono::steady_clock;

namespace {

const Steady::time_point started = Steady::now();

double millisecondsSinceStart() {
    return std::chrono::duration<double, std::milli>(Steady::now() - started).count();
}

/// Calls `painted` after each paint of the watched window.
class PaintWatcher final : public QObject {
public:
    explicit PaintWatcher(std::function<void()> painted) : painted_(std::move(painted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            QTimer::singleShot(0, this, [this] { painted_(); });
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

int bare(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1100, 720);
    PaintWatcher watcher([] {
        std::printf("first paint %.1f ms\n", millisecondsSinceStart());
        std::fflush(stdout);
        _exit(0);
    });
    window.installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}

int app(int argc, char** argv, const std::string& home, bool untilAllRead) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto environment = ProcessToolRunner::processEnvironment();
    environment["HOME"] = home;
    environment["XDG_DATA_HOME"] = home + "/data";
    environment["XDG_CACHE_HOME"] = home + "/cache";
    environment["XDG_CONFIG_HOME"] = home + "/config";
    environment["XDG_STATE_HOME"] = home + "/state";
    environment[AppEnvironment::simulationVariable] = "1";
    QtMainQueue mainQueue;
    QtDialogService dialogs;
    DesktopWorkspace workspace;
    QtScheduler scheduler;
    AppDelegate delegate(ShellServices{
        .environment = environment,
        .makeEnvironment = [](const auto& variables) { return AppEnvironment::fromEnvironment(variables); },
        .dialogs = dialogs,
        .workspace = workspace,
        .mainQueue = mainQueue,
        .scheduler = scheduler,
        .quit = [] { QCoreApplication::quit(); },
        .screens = defaultScreenFactory(),
        .sheets = defaultSheetFactory(),
        .settings = ShellSettings{},
    });
    // The model says it has loaded (its status check may still run: the screens show before it ends); the next
    // paint of the window after that shows the sidebar and the first screen.
    double firstPaint = -1;
    double loadedPainted = -1;
    bool loaded = false;
    const auto allRead = [&] { return delegate.model()->unreadHistories.get().empty(); };
    const auto finish = [&] {
        std::printf("first paint %.1f ms, loaded and painted %.1f ms", firstPaint, loadedPainted);
        if (untilAllRead)
            std::printf(", every history read %.1f ms", millisecondsSinceStart());
        std::printf(", %zu apps\n", delegate.model()->projects.get().size());
        std::fflush(stdout);
        _exit(0);
    };
    PaintWatcher watcher([&] {
        if (firstPaint < 0)
            firstPaint = millisecondsSinceStart();
        if (!loaded || loadedPainted >= 0)
            return;
        loadedPainted = millisecondsSinceStart();
        if (!untilAllRead || allRead())
            finish();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto* model = delegate.model();
        if (model == nullptr || !model->isLoaded.get())
            return;
        if (!loaded) {
            loaded = true;
            delegate.mainWindow()->update();
        }
        if (loadedPainted >= 0 && allRead())
            finish();
    });
    QTimer::singleShot(0, [&] {
        delegate.applicationDidFinishLaunching();
        if (auto* window = delegate.mainWindow())
            window->installEventFilter(&watcher);
        poll.start(2);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "bare") == 0)
        return bare(argc, argv);
    if (argc >= 3 && (std::strcmp(argv[1], "app") == 0 || std::strcmp(argv[1], "app-all") == 0))
        return app(argc, argv, argv[2], std::strcmp(argv[1], "app-all") == 0);
    std::fprintf(stderr, "usage: qm-window-start app|app-all <home> | bare\n");
    return 2;
}
