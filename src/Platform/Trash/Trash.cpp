/*
 * Hands one existing item to GIO's trash call, and turns a missing item or the error GIO reports
 * into a TrashError.
 */
#include "Platform/Trash/Trash.hpp"

#include "Platform/Text/Sentence.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace qm::trash {

void moveToTrash(const std::filesystem::path& item) {
    std::error_code ec;
    // Looks at the link itself, so a link whose target is gone still counts as existing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(item, ec)))
        throw TrashError(
            text::sentence("Couldn't move “{}” to the Trash: it doesn't exist.", item.filename().string()));

    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(item.c_str()), &g_object_unref);
    GError* error = nullptr;
    if (g_file_trash(file.get(), nullptr, &error))
        return;
    // Copied into a string because g_error_free() releases the message.
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    throw TrashError(text::sentence("Couldn't move “{}” to the Trash: ", item.filename().string()) + reason + ".");
}

} // namespace qm::trash
