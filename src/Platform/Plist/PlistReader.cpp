/*
 * Reads a property list of unknown form into a PlistNode. The first bytes decide between
 * PlistSerialization and the old-style parser, and files are mapped into memory and passed through
 * the same read().
 */
#include "Platform/Plist/PlistReader.hpp"

#include "Platform/Plist/OldStylePlist.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

bool PlistReader::isBinaryOrXml(std::string_view bytes) {
    if (bytes.starts_with("bplist"))
        return true;
    // A byte-order mark and white space may precede XML, while the binary signature has to be at
    // the very first byte.
    std::string_view rest = bytes;
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' ||
                             rest.front() == '\r'))
        rest.remove_prefix(1);
    // "<" alone also opens old-style data, so only the XML openings count.
    return rest.starts_with("<?xml") || rest.starts_with("<!") || rest.starts_with("<plist");
}

PlistNode PlistReader::read(std::string_view bytes) {
    // Everything unrecognised goes to the text parser, so its message, with line and column, is
    // what a caller sees for arbitrary input.
    if (isBinaryOrXml(bytes))
        return PlistNode::fromPlistValue(PlistSerialization::read(bytes));
    return OldStylePlist::parse(bytes);
}

PlistNode PlistReader::readFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PlistError("The file \"" + path.filename().string() + "\" couldn't be opened.");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw PlistError("The file \"" + path.filename().string() + "\" couldn't be read.");
    }
    // mmap refuses a length of zero, so an empty file is passed on as empty text and fails in the
    // parser as an empty property list.
    if (info.st_size == 0) {
        ::close(fd);
        return read(std::string_view());
    }
    // Project files run to megabytes: map the file and read it in place, all pages at once.
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw PlistError("The file \"" + path.filename().string() + "\" couldn't be read.");
    // Unmaps on return and also when read() throws. The nodes own copies of their data, so the
    // result outlives the mapping.
    struct Unmap {
        void* address;
        std::size_t size;
        ~Unmap() { ::munmap(address, size); }
    } unmap{mapped, size};
    return read(std::string_view(static_cast<const char*>(mapped), size));
}

} // namespace qm
