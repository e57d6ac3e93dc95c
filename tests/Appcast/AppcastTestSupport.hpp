#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qm::test {

inline std::string readFixture(const std::filesystem::path& relative) {
    const auto path = std::filesystem::path(QM_TEST_DATA_DIR) / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing fixture " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A UTC date and time to the second.
inline Timestamp utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    return time_point_cast<milliseconds>(sys_days(std::chrono::year(year) / month / day) + hours(hour) +
                                         minutes(minute) + seconds(second));
}

/// An rss document with the sparkle namespace around the given channel content.
inline std::string feedWith(const std::string& channelContent) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel>\n" +
           channelContent + "\n</channel>\n</rss>\n";
}

} // namespace qm::test
