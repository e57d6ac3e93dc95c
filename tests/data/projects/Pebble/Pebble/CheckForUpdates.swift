//
//  CheckForUpdates.swift
//  Added by Quillmark. Starts Sparkle and adds "Check for Updates…".
//

import Combine
import Sparkle
import SwiftUI

/// Starts Sparkle's standard updater for the life of the app.
@MainActor
final class AppUpdater {
    let controller = SPUStandardUpdaterController(startingUpdater: true, updaterDelegate: nil, userDriverDelegate: nil)
}

@MainActor
final class CheckForUpdatesViewModel: ObservableObject {
    @Published var canCheckForUpdates = false

    init(updater: SPUUpdater) {
        updater.publisher(for: \.canCheckForUpdates)
            .assign(to: &$canCheckForUpdates)
    }
}

/// The "Check for Updates…" menu item.
@MainActor
struct CheckForUpdatesView: View {
    @ObservedObject private var model: CheckForUpdatesViewModel
    private let updater: SPUUpdater

    init(updater: AppUpdater) {
        self.updater = updater.controller.updater
        self.model = CheckForUpdatesViewModel(updater: updater.controller.updater)
    }

    var body: some View {
        Button("Check for Updates…") { updater.checkForUpdates() }
            .disabled(!model.canCheckForUpdates)
    }
}
