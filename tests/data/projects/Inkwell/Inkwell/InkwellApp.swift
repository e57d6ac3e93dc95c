//
//  InkwellApp.swift
//  Inkwell
//

import Sparkle
import SwiftUI

@main
struct InkwellApp: App {
    private let updaterController = SPUStandardUpdaterController(startingUpdater: true, updaterDelegate: nil, userDriverDelegate: nil)

    var body: some Scene {
        DocumentGroup(newDocument: TextDocument()) { file in
            EditorView(document: file.$document)
        }
    }
}
