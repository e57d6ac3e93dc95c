#include "Platform/Defaults/Defaults.hpp"

#include "Platform/Files/Files.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::optional<json::Json> readObject(const fs::path& file, bool& unreadable) {
    unreadable = false;
    auto text = files::readIfPresent(file);
    if (!text)
        return std::nullopt;
    try {
        auto value = json::parse(*text);
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
    }
    unreadable = true;
    return std::nullopt;
}

} // namespace

json::Json Defaults::load() const {
    bool unreadable = false;
    return readObject(file_, unreadable).value_or(json::Json::object());
}

json::Json Defaults::loadForChange() {
    bool unreadable = false;
    auto values = readObject(file_, unreadable);
    if (unreadable) {
        fs::path aside = file_;
        aside += ".unreadable";
        std::error_code ec;
        fs::rename(file_, aside, ec);
        if (ec)
            throw FileError("Couldn't keep the unreadable settings file “" + file_.string() + "”: " + ec.message() +
                            ".");
    }
    return values.value_or(json::Json::object());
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
    std::lock_guard lock(mutex_);
    auto values = loadForChange();
    if (values.erase(std::string(name)) == 0)
        return;
    store(values);
}

} // namespace qm
