#include "Platform/Plist/PlistReader.hpp"

#include "Platform/Plist/OldStylePlist.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <fstream>
#include <iterator>

namespace qm {

bool PlistReader::isBinaryOrXml(std::string_view bytes) {
    if (bytes.starts_with("bplist"))
        return true;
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
    if (isBinaryOrXml(bytes))
        return PlistNode::fromPlistValue(PlistSerialization::read(bytes));
    return OldStylePlist::parse(bytes);
}

PlistNode PlistReader::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PlistError("The file \"" + path.filename().string() + "\" couldn't be opened.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PlistError("The file \"" + path.filename().string() + "\" couldn't be read.");
    return read(bytes);
}

} // namespace qm
