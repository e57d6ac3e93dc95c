/*
 * Makes the parent folder first, checks what really lies at its path, and only then creates the
 * uniquely named folder inside; a failed check ends in refuse, which throws.
 */
#include "Quillmark/UI/Coordinator/FeedbackFolder.hpp"

#include "Platform/Files/Files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& folder, const std::string& why) {
    throw FileError("Quillmark couldn't make a private folder for the diagnostics in \u201c" + folder.string() +
                    "\u201d: " + why + ".");
}

} // namespace

std::filesystem::path makeFeedbackFolder(const std::filesystem::path& cachesFolder) {
    const std::filesystem::path base = cachesFolder / "Feedback";
    files::createPrivateFolder(base);
    struct stat info {};
    // lstat doesn't follow links, so a link here fails the S_ISDIR test below instead of passing
    // as its target.
    if (::lstat(base.c_str(), &info) != 0)
        refuse(base, std::strerror(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        refuse(base, "it isn't a folder of yours");
    // The mask keeps the setuid, setgid and sticky bits, so 02700 is reset to 0700 just as 0755
    // is.
    if ((info.st_mode & 07777) != 0700 && ::chmod(base.c_str(), 0700) != 0)
        refuse(base, std::strerror(errno));
    std::string pattern = (base / "XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        refuse(base, std::strerror(errno));
    return std::filesystem::path(name.data());
}

} // namespace qm
