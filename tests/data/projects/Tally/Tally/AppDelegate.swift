//
//  AppDelegate.swift
//  Tally
//

import Cocoa

@main
class AppDelegate: NSObject, NSApplicationDelegate {
    private var windowController: CounterWindowController?

    func applicationDidFinishLaunching(_ notification: Notification) {
        let controller = CounterWindowController()
        controller.showWindow(nil)
        windowController = controller
    }

    func applicationShouldTerminateAfterLastWindowClosed(_ sender: NSApplication) -> Bool {
        true
    }
}
