#include "Quillmark/UI/Settings/NotaryKeyState.hpp"

#include <algorithm>
#include <cctype>

namespace qm::notaryKey {

namespace fs = std::filesystem;

void useKeyFile(NotaryKeyState& state, const fs::path& file) {
    state.keyFile = file;
    constexpr std::string_view prefix = "AuthKey_";
    const std::string base = file.stem().string();
    if (state.keyID.empty() && base.starts_with(prefix))
        state.keyID = base.substr(prefix.size());
}

bool acceptDrop(NotaryKeyState& state, const std::vector<fs::path>& dropped) {
    const auto isKey = [](const fs::path& file) {
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension == ".p8";
    };
    const auto key = std::find_if(dropped.begin(), dropped.end(), isKey);
    if (key == dropped.end())
        return false;
    useKeyFile(state, *key);
    return true;
}

bool canAddKey(const NotaryKeyState& state) {
    return state.keyFile && !state.keyID.empty() && !state.issuerID.empty() && !state.working;
}

bool isInside(const fs::path& file, const std::optional<fs::path>& folder) {
    if (!folder || folder->empty())
        return false;
    const fs::path inner = file.lexically_normal();
    fs::path outer = folder->lexically_normal();
    if (!outer.has_filename())
        outer = outer.parent_path(); // "/home/ann/Downloads/" is the folder "/home/ann/Downloads"
    // Component by component: "/home/ann/Downloads-old" shares the text but not the folder.
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a)
        if (a == inner.end() || *a != *b)
            return false;
    return a != inner.end();
}

std::string trashQuestion(const fs::path& keyFile) {
    return "Quillmark has its own copy in your Keychain now. Keep a backup of " + keyFile.filename().string() +
           " in your password manager if you might need it on another Mac.";
}

} // namespace qm::notaryKey
