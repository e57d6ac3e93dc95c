/*
 * Reads and rewrites the settings file as one whole JSON object, keeping no cached copy between
 * calls. A removal runs loadForChange(), the edit and store() under one lock, so no other change
 * through this object slips in between, and calls changed() after unlocking.
 */
#include "Platform/Defaults/Defaults.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/JsonFile.hpp"

namespace qm {

namespace fs = std::filesystem;

// Takes no lock itself: callers already hold mutex_, which isn't recursive.
json::Json Defaults::load() const {
    return json::readObjectFile(file_).object.value_or(json::Json::object());
}

json::Json Defaults::loadForChange() {
    auto read = json::readObjectFile(file_);
    if (read.unreadable) {
        fs::path aside = file_;
        aside += ".unreadable";
        std::error_code ec;
        fs::rename(file_, aside, ec);
        // Throwing here keeps store() from replacing the only copy of the unreadable file.
        if (ec)
            throw FileError("Couldn't keep the unreadable settings file “" + file_.string() + "”: " + ec.message() +
                            ".");
    }
    return read.object.value_or(json::Json::object());
}

void Defaults::store(const json::Json& values) {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (ec)
        throw FileError("Couldn't create the folder “" + file_.parent_path().string() + "”: " + ec.message() + ".");
    files::writeAtomically(file_, json::pretty(values) + "\n");
}

bool Defaults::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return load().contains(std::string(name));
}

void Defaults::remove(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        auto values = loadForChange();
        // A name that isn't stored ends here, with no write and no revision step.
        if (values.erase(std::string(name)) == 0)
            return;
        store(values);
    }
    changed();
}

} // namespace qm
