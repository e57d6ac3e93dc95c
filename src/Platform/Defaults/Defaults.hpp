#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Observation/Observable.hpp"
#include "Platform/Paths/Paths.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// A named setting with its type and the value it reads as when missing or stored with another type.
template <class T> struct DefaultsKey {
    std::string_view name;
    T defaultValue;
};

/// The user's settings: typed values in one JSON object file, written atomically. A missing key, or a value of
/// another type, reads as the key's default. Safe from any thread of this process.
class Defaults final {
public:
    static constexpr std::string_view fileName = "defaults.json";

    /// The settings file in the config folder.
    static std::filesystem::path standardFile(const Paths& paths) { return paths.configFolder() / fileName; }

    explicit Defaults(std::filesystem::path file) : file_(std::move(file)) {}
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    template <class T> T get(const DefaultsKey<T>& key) const {
        std::lock_guard lock(mutex_);
        auto values = load();
        auto it = values.find(std::string(key.name));
        if (it == values.end())
            return key.defaultValue;
        try {
            return json::decode<T>(*it);
        } catch (const std::exception&) {
            return key.defaultValue;
        }
    }

    /// The stored value, or none when the name is missing or holds a value of another type.
    template <class T> std::optional<T> find(std::string_view name) const {
        std::lock_guard lock(mutex_);
        auto values = load();
        auto it = values.find(std::string(name));
        if (it == values.end())
            return std::nullopt;
        try {
            return json::decode<T>(*it);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    /// Throws FileError when the file can't be written.
    template <class T> void set(const DefaultsKey<T>& key, const T& value) {
        {
            std::lock_guard lock(mutex_);
            auto values = loadForChange();
            values[std::string(key.name)] = json::encode(value);
            store(values);
        }
        changed();
    }

    /// Whether a value (of any type) is stored under the name.
    bool contains(std::string_view name) const;
    /// Removes the value, so the key reads as its default. Throws FileError.
    void remove(std::string_view name);

    const std::filesystem::path& file() const { return file_; }

    /// Moves on after every change made through this object (a set, or a remove that removed something), so
    /// that a screen can watch the settings with an ObservationLoop. Changes made to the file by anyone else are
    /// not seen.
    const Observable<std::uint64_t>& revision() const { return revision_; }

private:
    void changed() {
        revision_.mutate([](std::uint64_t& count) { ++count; });
    }

    /// The stored object; an object of nothing when the file is missing or unreadable.
    json::Json load() const;
    /// The same, but an unreadable file is first moved aside so writing never loses it.
    json::Json loadForChange();
    void store(const json::Json& values);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    Observable<std::uint64_t> revision_;
};

} // namespace qm
