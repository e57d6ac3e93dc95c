//
//  PebbleApp.swift
//  Pebble
//

import SwiftUI

@main
struct PebbleApp: App {
    private let updater = AppUpdater()
    @StateObject private var store = HabitStore()

    var body: some Scene {
        WindowGroup {
            ContentView()
                .environmentObject(store)
        }
        .commands { CommandGroup(after: .appInfo) { CheckForUpdatesView(updater: updater) } }
    }
}
