/*
 * Holds the Swift source added to an app and the lines that hook it up, in an AppKit and a SwiftUI
 * form. The life cycle picks the form, and templateFor and snippets must make the same choice,
 * because the pasted lines use names that the chosen template defines. Renaming AppUpdater,
 * installMenuItem or CheckForUpdatesView in a template therefore means changing the snippets as
 * well.
 */
#include "ProjectIntegration/UpdaterFile.hpp"

namespace qm::UpdaterFile {

// The menu item needs its target set, since the controller isn't in the responder chain and the
// action would otherwise never reach it. A menu item doesn't retain its target, so the app
// delegate has to keep the AppUpdater in a property. The item goes one place after About: with
// About at index 0 it lands at 1. Without About it also aims for 1, and min lowers that to 0 in an
// empty menu, where inserting at 1 would be out of range.
const std::string_view appKitTemplate = "//\n"
                                        "//  CheckForUpdates.swift\n"
                                        "//  Added by Quillmark. Starts Sparkle and adds \"Check for Updates…\".\n"
                                        "//\n"
                                        "\n"
                                        "import AppKit\n"
                                        "import Sparkle\n"
                                        "\n"
                                        "/// Starts Sparkle's standard updater for the life of the app.\n"
                                        "@MainActor\n"
                                        "final class AppUpdater: NSObject {\n"
                                        "    let controller = SPUStandardUpdaterController(startingUpdater: true, "
                                        "updaterDelegate: nil, userDriverDelegate: nil)\n"
                                        "\n"
                                        "    /// Adds \"Check for Updates…\" to the app menu, after About.\n"
                                        "    func installMenuItem() {\n"
                                        "        guard let appMenu = NSApp.mainMenu?.items.first?.submenu else { return }\n"
                                        "        let item = NSMenuItem(title: \"Check for Updates…\", action: "
                                        "#selector(SPUStandardUpdaterController.checkForUpdates(_:)), keyEquivalent: \"\")\n"
                                        "        item.target = controller\n"
                                        "        let about = appMenu.items.firstIndex { $0.action == "
                                        "#selector(NSApplication.orderFrontStandardAboutPanel(_:)) }\n"
                                        "        appMenu.insertItem(item, at: min((about ?? 0) + 1, appMenu.items.count))\n"
                                        "    }\n"
                                        "}\n";

// SwiftUI can't observe SPUUpdater directly, as its canCheckForUpdates is a key-value observed
// property. The view model republishes it through Combine, and the button is disabled while it is
// false. assign(to:) ties the subscription to the published property, so no cancellable has to be
// stored. The view keeps the SPUUpdater, while the AppUpdater that owns the controller must live
// in the App. In the key path, the doubled backslash of the C++ literal leaves a single one in the
// Swift text.
const std::string_view swiftUITemplate = "//\n"
                                         "//  CheckForUpdates.swift\n"
                                         "//  Added by Quillmark. Starts Sparkle and adds \"Check for Updates…\".\n"
                                         "//\n"
                                         "\n"
                                         "import Combine\n"
                                         "import Sparkle\n"
                                         "import SwiftUI\n"
                                         "\n"
                                         "/// Starts Sparkle's standard updater for the life of the app.\n"
                                         "@MainActor\n"
                                         "final class AppUpdater {\n"
                                         "    let controller = SPUStandardUpdaterController(startingUpdater: true, "
                                         "updaterDelegate: nil, userDriverDelegate: nil)\n"
                                         "}\n"
                                         "\n"
                                         "@MainActor\n"
                                         "final class CheckForUpdatesViewModel: ObservableObject {\n"
                                         "    @Published var canCheckForUpdates = false\n"
                                         "\n"
                                         "    init(updater: SPUUpdater) {\n"
                                         "        updater.publisher(for: \\.canCheckForUpdates)\n"
                                         "            .assign(to: &$canCheckForUpdates)\n"
                                         "    }\n"
                                         "}\n"
                                         "\n"
                                         "/// The \"Check for Updates…\" menu item.\n"
                                         "@MainActor\n"
                                         "struct CheckForUpdatesView: View {\n"
                                         "    @ObservedObject private var model: CheckForUpdatesViewModel\n"
                                         "    private let updater: SPUUpdater\n"
                                         "\n"
                                         "    init(updater: AppUpdater) {\n"
                                         "        self.updater = updater.controller.updater\n"
                                         "        self.model = CheckForUpdatesViewModel(updater: updater.controller.updater)\n"
                                         "    }\n"
                                         "\n"
                                         "    var body: some View {\n"
                                         "        Button(\"Check for Updates…\") { updater.checkForUpdates() }\n"
                                         "            .disabled(!model.canCheckForUpdates)\n"
                                         "    }\n"
                                         "}\n";

// Every life cycle other than AppKit gets the SwiftUI text. The view returned points at a string
// literal, so it stays valid for the whole run.
std::string_view templateFor(const AppLifecycle& lifecycle) {
    return lifecycle.kind == AppLifecycle::Kind::appKit ? appKitTemplate : swiftUITemplate;
}

// The order matters to the user: the first line creates the updater, and the second uses it under
// the name "updater". In AppKit the second line belongs at the end of launching, because
// installMenuItem returns without adding anything while there is no main menu. In SwiftUI the
// property sits above body, whose commands refer to it.
std::vector<Snippet> snippets(const AppLifecycle& lifecycle) {
    if (lifecycle.kind == AppLifecycle::Kind::appKit)
        return {{"Inside your app delegate class", "private let updater = AppUpdater()"},
                {"At the end of applicationDidFinishLaunching(_:)", "updater.installMenuItem()"}};
    return {{"Inside your App, above var body", "private let updater = AppUpdater()"},
            {"After your WindowGroup { … }",
             ".commands { CommandGroup(after: .appInfo) { CheckForUpdatesView(updater: updater) } }"}};
}

// Hands on what the life cycle records; none when it names no file.
std::optional<std::string> file(const AppLifecycle& lifecycle) {
    return lifecycle.file;
}

} // namespace qm::UpdaterFile
