/*
 * Normalises a folder, joins it to a file name, and derives the dot-prefixed names of the extra
 * copies kept beside an upload.
 */
#include "Hosting/FTPPath.hpp"

#include "ReleaseCore/Records/FTPUploadSettings.hpp"

namespace qm {

FTPPath::FTPPath(std::string_view folderText, std::string_view nameText)
    : folder(FTPUploadSettings::folder(folderText)), name(nameText) {}

std::string FTPPath::description() const {
    if (folder.empty())
        return name;
    // Without this case the join below would give "//name".
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

std::string temporaryUploadName(std::string_view name) {
    return "." + std::string(name) + ".quillmark-upload";
}

std::string oldCopyName(std::string_view name) {
    return "." + std::string(name) + ".quillmark-old";
}

} // namespace qm
