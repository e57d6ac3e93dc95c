/*
 * Holds the rules of the notary key sheet as functions over its state, with no widget involved. A
 * dropped file goes from acceptDrop to useKeyFile, which leaves it unchecked. The outcome of
 * reading it comes later through takeKeyFileCheck, matched to the file by its path.
 */
#include "Quillmark/UI/Settings/NotaryKeyState.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ReleasePipeline/NotaryKeyFile.hpp"

#include <algorithm>

namespace qm::notaryKey {

namespace fs = std::filesystem;

void useKeyFile(NotaryKeyState& state, const fs::path& file) {
    // Must come before keyIDFromFile is cleared, since equality with it shows that the filled-in
    // ID wasn't edited. After "AuthKey_AB12.p8", an "AB12" still in the field is cleared; an
    // edited "AB13" stays.
    if (!state.keyIDFromFile.empty() && state.keyID == state.keyIDFromFile)
        state.keyID.clear();
    state.keyIDFromFile.clear();
    state.error.reset();
    state.keyFile = file;
    state.keyFileHoldsKey.reset();
    constexpr std::string_view prefix = "AuthKey_";
    // The stem drops the extension: "AuthKey_AB12.p8" gives "AuthKey_AB12", and the Key ID becomes
    // "AB12".
    const std::string base = file.stem().string();
    if (state.keyID.empty() && base.starts_with(prefix)) {
        state.keyID = base.substr(prefix.size());
        state.keyIDFromFile = state.keyID;
    }
}

void takeKeyFileCheck(NotaryKeyState& state, const fs::path& file, const std::optional<std::string>& problem) {
    if (state.keyFile != file)
        return;
    state.keyFileHoldsKey = !problem.has_value();
    if (problem)
        state.error = *problem;
}

bool acceptDrop(NotaryKeyState& state, const std::vector<fs::path>& dropped) {
    const auto key = std::find_if(dropped.begin(), dropped.end(), NotaryKeyFile::isNamedAsKey);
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
    // Normalizing works on the text alone: "." and ".." are resolved, symbolic links aren't, and
    // the disk isn't read.
    const fs::path inner = file.lexically_normal();
    fs::path outer = folder->lexically_normal();
    if (!outer.has_filename())
        outer = outer.parent_path(); // "/home/ann/Downloads/" is the folder "/home/ann/Downloads"
    // Component by component: "/home/ann/Downloads-old" shares the text but not the folder.
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a)
        if (a == inner.end() || *a != *b)
            return false;
    // Something must remain after the folder's components, so the folder isn't inside itself.
    return a != inner.end();
}

std::string trashQuestion(const fs::path& keyFile) {
    return text::sentence("Quillmark has its own copy in your Keychain now. Keep a backup of {} in your password "
                          "manager if you might need it on another Mac.",
                          keyFile.filename().string());
}

} // namespace qm::notaryKey
