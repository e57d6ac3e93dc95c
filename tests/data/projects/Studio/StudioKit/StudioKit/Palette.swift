import AppKit

public enum Palette {
    public static func register() {
        NSColorList(name: "Studio").insertColor(.systemTeal, key: "Accent", at: 0)
    }
}
