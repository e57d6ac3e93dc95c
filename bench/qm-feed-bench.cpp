// The program side of feed.sh: the feed paths alone, in a program that links only what reading and writing a
// feed needs, so a whole-process run against Python's reader counts our start as Python's counts its own.
#include "Appcast/AppcastImporter.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "BenchSupport.hpp"
#include "Platform/Files/Files.hpp"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm;

int usage() {
    std::cerr << "usage: qm-feed-bench feed-generate <items> <file>\n"
                 "       qm-feed-bench feed-read <file>\n"
                 "       qm-feed-bench feed-roundtrip <items>\n";
    return 64;
}

std::vector<AppcastEntry> entries(int count) {
    std::vector<AppcastEntry> out;
    out.reserve(static_cast<std::size_t>(count));
    const auto start = time::toTimestamp(std::chrono::system_clock::now());
    for (int i = 1; i <= count; ++i) {
        const std::string build = std::to_string(i);
        out.emplace_back(build, "1." + build, "11.0", start - std::chrono::hours(i),
                         "<p>Fixes &amp; changes in <b>1." + build + "</b></p><ul><li>One</li><li>Two</li></ul>",
                         NotesFormat::plainText, std::nullopt, "https://updates.example.com/Example-" + build + ".zip",
                         12345678 + i, "c2lnbmF0dXJlLW9mLXRoZS1hcmNoaXZlLWluLWJhc2U2NA==");
    }
    return out;
}

std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

int run(const std::vector<std::string>& a) {
    if (a.empty())
        return usage();
    const std::string& command = a[0];
    if (command == "feed-generate" && a.size() == 3) {
        // Without the format attribute the notes read as HTML, as in most feeds in the wild.
        std::string feed = textOf(AppcastWriter::feedText("Example", entries(std::stoi(a[1])), std::nullopt));
        constexpr std::string_view format = " sparkle:format=\"plain-text\"";
        for (auto at = feed.find(format); at != std::string::npos; at = feed.find(format, at))
            feed.erase(at, format.size());
        files::writeAtomically(a[2], feed);
        return 0;
    }
    if (command == "feed-read" && a.size() == 2) {
        const auto parsed = AppcastImporter::parse(files::read(a[1]));
        std::cout << parsed.items.size() << "\n";
        return 0;
    }
    if (command == "feed-roundtrip" && a.size() == 2) {
        auto list = entries(std::stoi(a[1]));
        const std::size_t count = list.size();
        const auto processorTime = [] {
            timespec now{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return std::chrono::duration<double, std::milli>(std::chrono::seconds(now.tv_sec) +
                                                             std::chrono::nanoseconds(now.tv_nsec));
        };
        const auto start = std::chrono::steady_clock::now();
        const auto startProcessor = processorTime();
        const Bytes feed = AppcastWriter::feedText("Example", std::move(list), std::nullopt);
        const auto parsed = AppcastImporter::parse(feed);
        const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        const auto processor = processorTime() - startProcessor;
        if (parsed.items.size() != count)
            throw Error("read back " + std::to_string(parsed.items.size()) + " items");
        // Wall time, then processor time (what a busy machine doesn't inflate).
        std::printf("%.1f ms %.1f ms\n", elapsed.count(), processor.count());
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    return qm::bench::runMain("qm-feed-bench", argc, argv, run);
}
