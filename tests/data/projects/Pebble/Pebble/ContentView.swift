//
//  ContentView.swift
//  Pebble
//

import SwiftUI

struct ContentView: View {
    @EnvironmentObject private var store: HabitStore
    @State private var newHabit = ""

    var body: some View {
        VStack(alignment: .leading) {
            List {
                ForEach(store.habits) { habit in
                    HStack {
                        Text(habit.name)
                        Spacer()
                        Text("\(habit.count)")
                            .monospacedDigit()
                            .foregroundStyle(.secondary)
                        Button("+1") { store.count(habit) }
                    }
                }
                .onDelete { store.habits.remove(atOffsets: $0) }
            }
            HStack {
                TextField("New habit", text: $newHabit)
                    .onSubmit(add)
                Button("Add", action: add)
                    .disabled(newHabit.isEmpty)
            }
            .padding()
        }
        .frame(minWidth: 320, minHeight: 360)
    }

    private func add() {
        store.add(newHabit)
        newHabit = ""
    }
}

#Preview {
    ContentView()
        .environmentObject(HabitStore())
}
