#include "ReleaseCore/Tools/OutputCollector.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

void OutputCollector::append(ToolStream stream, const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    Bytes& whole = bytes(stream);
    whole.insert(whole.end(), data, data + size);
    if (!onLine_)
        return;

    Bytes& rest = partial(stream);
    // The unfinished line holds no line feed, so only the new chunk is searched: a tool that writes one endless
    // line costs time in proportion to what it writes.
    const auto searched = static_cast<std::ptrdiff_t>(rest.size());
    rest.insert(rest.end(), data, data + size);
    std::vector<std::string> lines;
    auto begin = rest.begin();
    for (auto lf = std::find(rest.begin() + searched, rest.end(), std::uint8_t{'\n'}); lf != rest.end();
         lf = std::find(begin, rest.end(), std::uint8_t{'\n'})) {
        lines.push_back(decodeUtf8Lossy(&*begin, static_cast<std::size_t>(lf - begin)));
        begin = lf + 1;
    }
    rest.erase(rest.begin(), begin);
    for (const auto& line : lines)
        onLine_(stream, line);
}

void OutputCollector::flush() {
    std::vector<std::pair<ToolStream, std::string>> lines;
    for (auto stream : {ToolStream::stdout, ToolStream::stderr}) {
        Bytes& rest = partial(stream);
        if (!rest.empty())
            lines.emplace_back(stream, decodeUtf8Lossy(rest.data(), rest.size()));
        rest.clear();
    }
    if (!onLine_)
        return;
    for (const auto& [stream, line] : lines)
        onLine_(stream, line);
}

} // namespace qm
