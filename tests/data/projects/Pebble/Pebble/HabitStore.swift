//
//  HabitStore.swift
//  Pebble
//

import Foundation

struct Habit: Identifiable, Codable {
    var id = UUID()
    var name: String
    var count = 0
}

@MainActor
final class HabitStore: ObservableObject {
    @Published var habits: [Habit] = [] {
        didSet { save() }
    }

    private let url = URL.applicationSupportDirectory.appending(path: "habits.json")

    init() {
        if let data = try? Data(contentsOf: url),
           let saved = try? JSONDecoder().decode([Habit].self, from: data) {
            habits = saved
        }
    }

    func add(_ name: String) {
        let trimmed = name.trimmingCharacters(in: .whitespaces)
        guard !trimmed.isEmpty else { return }
        habits.append(Habit(name: trimmed))
    }

    func count(_ habit: Habit) {
        guard let index = habits.firstIndex(where: { $0.id == habit.id }) else { return }
        habits[index].count += 1
    }

    private func save() {
        try? FileManager.default.createDirectory(at: url.deletingLastPathComponent(), withIntermediateDirectories: true)
        try? JSONEncoder().encode(habits).write(to: url, options: .atomic)
    }
}
