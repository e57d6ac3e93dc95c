//
//  CounterWindowController.swift
//  Tally
//

import Cocoa

final class CounterWindowController: NSWindowController {
    private let label = NSTextField(labelWithString: "0")
    private var count = 0 {
        didSet { label.stringValue = String(count) }
    }

    convenience init() {
        let window = NSWindow(contentRect: NSRect(x: 0, y: 0, width: 240, height: 140),
                              styleMask: [.titled, .closable, .miniaturizable], backing: .buffered, defer: false)
        window.title = "Tally"
        self.init(window: window)
        label.font = .monospacedDigitSystemFont(ofSize: 42, weight: .medium)
        let button = NSButton(title: "Count", target: self, action: #selector(increment))
        let stack = NSStackView(views: [label, button])
        stack.orientation = .vertical
        window.contentView = stack
        window.center()
    }

    @objc private func increment() {
        count += 1
    }
}
