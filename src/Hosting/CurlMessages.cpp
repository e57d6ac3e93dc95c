/*
 * Cuts curl's standard error into lines and reads from them either the message of a failed run or
 * the latest progress percentage. Both readers go through curlOutputLines, and both use percentOf
 * to tell progress-bar output from other text. Nothing is kept between calls, so a percentage
 * split over two chunks isn't joined.
 */
#include "Hosting/CurlMessages.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace qm {

namespace {

std::optional<double> percentOf(std::string_view line);

} // namespace

// curl's progress bar redraws after a carriage return, so each redraw is a line.
std::vector<std::string_view> curlOutputLines(std::string_view text, bool trimSpaces) {
    std::vector<std::string_view> out;
    auto push = [&out, trimSpaces](std::string_view line) {
        if (!trimSpaces) {
            if (!line.empty())
                out.push_back(line);
            return;
        }
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return;
        const auto last = line.find_last_not_of(" \t");
        out.push_back(line.substr(first, last - first + 1));
    };
    // `start` is where the current line begins and `i` is the byte being looked at. For "a\r\nb"
    // the CR pushes "a", the LF pushes an empty line that is dropped, and "b" follows after the
    // loop.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 0;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2; // U+0085 next line
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3; // U+2028, U+2029
        if (width == 0) {
            ++i;
            continue;
        }
        push(text.substr(start, i - start));
        i += width;
        start = i;
    }
    push(text.substr(start));
    return out;
}

namespace {

// Reads the last space-separated piece before a closing percent sign: "### 42.5%" gives 0.425.
std::optional<double> percentOf(std::string_view line) {
    if (line.empty() || line.back() != '%')
        return std::nullopt;
    line.remove_suffix(1);
    const auto end = line.find_last_not_of(' ');
    if (end == std::string_view::npos)
        return std::nullopt;
    line = line.substr(0, end + 1);
    const auto space = line.find_last_of(' ');
    const std::string_view piece = space == std::string_view::npos ? line : line.substr(space + 1);
    double value = 0;
    const auto [ptr, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars also accepts "inf" and "nan", and it stops quietly at the first character it
    // can't use, so "42x" is refused only by the pointer comparison.
    if (error != std::errc() || ptr != piece.data() + piece.size() || !std::isfinite(value) || value < 0 || value > 100)
        return std::nullopt;
    return value / 100;
}

} // namespace

std::string curlErrorMessage(std::string_view errorText) {
    static constexpr std::string_view marker = "curl: (";
    const auto all = curlOutputLines(errorText);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // curl writes its error right after the last redraw of the progress bar, on the same line.
        const auto at = it->find(marker);
        if (at == std::string_view::npos)
            continue;
        const std::string_view error = it->substr(at);
        const auto close = error.find(')');
        // Without a closing bracket there is no message to cut out, so the search ends and the
        // fallback below takes over.
        if (close == std::string_view::npos)
            break;
        std::string_view rest = error.substr(close + 1);
        const auto first = rest.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return {};
        const auto last = rest.find_last_not_of(" \t");
        return std::string(rest.substr(first, last - first + 1));
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!percentOf(*it))
            return std::string(*it);
    return {};
}

// A chunk can hold several redraws, and later ones overwrite earlier ones: "10.0%\r20.0%" gives
// 0.2.
std::optional<double> curlProgressFraction(std::string_view chunk) {
    std::optional<double> last;
    for (auto line : curlOutputLines(chunk))
        if (auto value = percentOf(line))
            last = value;
    return last;
}

} // namespace qm
