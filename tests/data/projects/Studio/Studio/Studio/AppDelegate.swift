import Cocoa
import Sparkle
import StudioKit

@main
final class AppDelegate: NSObject, NSApplicationDelegate {
    let updater = SUUpdater.shared()

    func applicationDidFinishLaunching(_ notification: Notification) {
        Palette.register()
    }
}
