import SwiftUI

@main
struct BeaconApp: App {
    var body: some Scene {
        MenuBarExtra("Beacon", systemImage: "dot.radiowaves.left.and.right") {
            Button("Quit") { NSApplication.shared.terminate(nil) }
        }
    }
}
