// Quillmark: one instance per data folder (the holder of its lock); the documents on the command line are opened once
// the app has loaded.
#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/AppEnvironment.hpp"
#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"
#include "Quillmark/UI/Desktop/QtMainQueue.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Kit/ReturnKey.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Shell/AppDelegate.hpp"
#include "Quillmark/UI/Shell/QuitSignals.hpp"
#include "Quillmark/UI/Shell/ShellFactories.hpp"
#include "Quillmark/UI/Shell/SingleInstance.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

using namespace qm;

namespace {

bool hasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

/// The documents named on the command line, made absolute against the folder Quillmark was started in.
std::vector<std::filesystem::path> documents(int argc, char** argv) {
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument.front() == '-')
            continue;
        std::error_code error;
        auto absolute = std::filesystem::absolute(argument, error);
        if (!error)
            paths.push_back(absolute.lexically_normal());
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fprintf(stderr, "Quillmark needs a display; without one, run it under a virtual one: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setOrganizationDomain(QStringLiteral("quillmark.dev"));
    QApplication::setDesktopFileName(QStringLiteral("dev.quillmark.Quillmark"));
    QApplication::setWindowIcon(kit::quillmarkIcon());
    kit::installKitAccessibility();
    kit::keepTextReadable();
    kit::installReturnKey();
    // Closing the last window doesn't quit: the app ends through Quit only.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto environment = ProcessToolRunner::processEnvironment();
    const auto opened = documents(argc, argv);
    const Paths paths = Paths::fromEnvironment(environment);
    // The data folder decides who runs: the holder of its lock, for its whole life. Any other launch hands its
    // documents over and ends before it touches the store.
    std::optional<std::filesystem::path> socket;
    SingleInstance::Launch launch;
    std::exception_ptr lockFailure;
    try {
        socket = SingleInstance::socketPath(paths, environment);
        launch = SingleInstance::claim(paths, socket, InstanceMessage{true, opened}, std::chrono::seconds(5));
    } catch (const std::exception&) {
        // Shown as the data folder failure it is, by start-up's own alert.
        lockFailure = std::current_exception();
    }
    if (launch.claim == SingleInstance::Claim::handedOver) {
        // Said, so a second start from a terminal doesn't look like it did nothing.
        std::printf("Quillmark is already running: its window comes to the front.\n");
        return 0;
    }
    if (launch.claim == SingleInstance::Claim::unanswered) {
        std::fprintf(stderr,
                     "Quillmark is already running with the data folder %s but didn't answer, so this start ends "
                     "here. If it is quitting, start Quillmark again in a moment.\n",
                     paths.dataFolder().c_str());
        return 1;
    }
    SingleInstance instance;
    if (socket && !lockFailure && !instance.listen(*socket))
        std::fprintf(stderr, "Quillmark couldn't listen for later launches; they will wait for it and end.\n");

    QtMainQueue mainQueue;
    QtDialogService dialogs;
    std::optional<std::string> desktopBus;
    if (const auto named = environment.find(AppEnvironment::desktopBusVariable);
        named != environment.end() && !named->second.empty())
        desktopBus = named->second;
    QtScheduler scheduler;
    DesktopWorkspace workspace(DesktopWorkspace::defaultEditor(), DesktopWorkspace::defaultMailComposer(),
                               DesktopWorkspace::defaultOpener(), desktopBus, &scheduler);
    AppDelegate delegate(ShellServices{
        .environment = environment,
        .makeEnvironment =
            [lockFailure](const auto& variables) {
                if (lockFailure)
                    std::rethrow_exception(lockFailure);
                return AppEnvironment::fromEnvironment(variables);
            },
        .dialogs = dialogs,
        .workspace = workspace,
        .mainQueue = mainQueue,
        .scheduler = scheduler,
        .quit = [] { AppDelegate::endRunLoop(); },
        .screens = defaultScreenFactory(),
        .sheets = defaultSheetFactory(),
        .settings = ShellSettings::fromBuild(),
    });

    // Ctrl+C in the terminal run.sh started from, or the system's SIGTERM: the quit path, so the frame is kept and
    // the instance's socket is removed rather than left behind by a kill.
    auto quitSignals = std::make_unique<QuitSignals>();
    quitSignals->onSignal = [&delegate] { delegate.terminate(); };
    if (!quitSignals->install())
        std::fprintf(stderr, "Quillmark couldn't catch Ctrl+C; it will end without saving its window.\n");

    instance.onMessage = [&delegate](const InstanceMessage& message) {
        delegate.openDocuments(message.documents);
        if (message.reopen)
            delegate.reopen();
    };
    // Logging out: the same quit rule, so a working release is never stopped without asking.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [&delegate](QSessionManager& manager) {
        if (delegate.releaseIsWorking()) {
            manager.cancel();
            delegate.requestQuit();
        }
    });
    QTimer::singleShot(0, [&delegate, opened] {
        delegate.applicationDidFinishLaunching();
        delegate.openDocuments(opened);
    });
    const int status = QApplication::exec();
    // From here on a later launch waits for the lock this process gives up when it ends, rather than handing its
    // documents to an app that is going.
    instance.close();
    // A second Ctrl+C while the model winds down ends the program at once.
    quitSignals.reset();

    // The model's workers post back to the main queue: let them finish before the queue and the model go.
    delegate.shutDown();
    const QDeadlineTimer deadline(10000);
    while (backgroundWorkInFlight() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return status;
}
