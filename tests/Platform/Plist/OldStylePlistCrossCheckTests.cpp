// The old-style reader against an independent one: Debian's python3-openstep-plist must read the same object
// table, in the same order, from every sample project and from generated large and odd ones.
#include "Platform/Files/Files.hpp"
#include "Platform/Plist/PlistReader.hpp"

#include "fakes/CommandOutput.hpp"
#include "fakes/GeneratedXcodeProject.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

// Prints one line of JSON for each file, in the order of the arguments; line breaks inside strings
// come out escaped, so they can't split a line. Data becomes {"$data": hex}, the same form
// asJson() gives it, and "utf-8-sig" drops a leading byte-order mark.
const char* const peerScript = R"(
import json, sys, openstep_plist
def plain(v):
    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list): return [plain(x) for x in v]
    if isinstance(v, bytes): return {"$data": v.hex()}
    return v
for path in sys.argv[1:]:
    with open(path, encoding="utf-8-sig") as f:
        print(json.dumps(plain(openstep_plist.load(f)), ensure_ascii=True))
)";

// Brings our tree into the shape the script prints. The ordered JSON type keeps keys as they were
// inserted and compares them in that order, so a difference in order alone fails the comparison. A
// node that is no string, array, dictionary or data becomes null.
Ordered asJson(const PlistNode& node) {
    if (const auto* s = node.string())
        return *s;
    if (const auto* a = node.array()) {
        Ordered out = Ordered::array();
        for (const auto& item : *a)
            out.push_back(asJson(item));
        return out;
    }
    if (const auto* d = node.dict()) {
        Ordered out = Ordered::object();
        for (const auto& entry : d->entries)
            out[entry.key] = asJson(entry.value);
        return out;
    }
    if (const auto* data = node.get<Bytes>()) {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (auto b : *data) {
            // High half first, then the low half, always two lower-case digits as Python's hex()
            // writes them: 0x0a gives "0a".
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return Ordered{{"$data", hex}};
    }
    return nullptr;
}

std::vector<fs::path> sampleProjectFiles() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QM_SOURCE_DIR) / "tests/data/projects"))
        if (entry.path().filename() == "project.pbxproj")
            out.push_back(entry.path());
    // The folder walk has no fixed order; sorting gives the same command line on every run.
    std::sort(out.begin(), out.end());
    return out;
}

void expectSameAsPeer(const std::vector<fs::path>& files, const fs::path& scratch) {
    const fs::path script = scratch / "peer.py";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before Python starts.
    std::ofstream(script) << peerScript;
    std::string command = "/usr/bin/python3 " + script.string();
    for (const auto& f : files)
        command += " '" + f.string() + "'";
    const auto peer = fakes::runCommand(command);
    // Checked first because the output is of no use after a failure. The assertion returns from
    // this helper, so nothing below runs then.
    ASSERT_EQ(peer.exitCode(), 0) << "python3-openstep-plist is needed (scripts/install-deps.sh)";
    std::size_t start = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        // The first line belongs to the first file, the second to the second, and so on; `start`
        // moves past each line break to the next result.
        const auto end = peer.text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const Ordered theirs = Ordered::parse(peer.text.substr(start, end - start));
        start = end + 1;
        const Ordered ours = asJson(PlistReader::readFile(f));
        EXPECT_EQ(ours, theirs);
    }
}

TEST(OldStylePlistCrossCheck, SampleProjectsReadAsThePeerReadsThem) {
    const auto files = sampleProjectFiles();
    // Guards against a search that finds too little: with no files the comparison would have
    // nothing to fail on.
    ASSERT_GE(files.size(), 7u);
    TemporaryFolder scratch;
    expectSameAsPeer(files, scratch.path());
}

TEST(OldStylePlistCrossCheck, GeneratedProjectsReadAsThePeerReadsThem) {
    TemporaryFolder scratch;
    std::vector<fs::path> files;
    // Each shape stresses something else: sheer size, two app targets, CRLF line ends, and groups
    // that form a cycle.
    const std::vector<fakes::GeneratedProjectOptions> shapes{
        {.name = "Large", .sourceFiles = 6000},
        {.name = "Twins", .sourceFiles = 30, .appTargets = 2},
        {.name = "Windows", .sourceFiles = 120, .crlf = true},
        {.name = "Loops", .sourceFiles = 10, .cyclicGroups = true},
    };
    for (const auto& shape : shapes) {
        files.push_back(scratch.path() / (shape.name + ".pbxproj"));
        // Binary mode keeps the line ends exactly as generated, which matters for the CRLF shape.
        std::ofstream(files.back(), std::ios::binary) << fakes::generatedProjectText(shape);
    }
    // Escapes of every kind the reader knows, in keys and values.
    files.push_back(scratch.path() / "escapes.plist");
    // The doubled backslashes reach the reader as single ones, so it sees \101, which is "A", and
    // the pair \UD83D\UDE00, which has to become one character. The raw bytes in front are a
    // byte-order mark, and the list ends in a trailing comma.
    std::ofstream(files.back(), std::ios::binary)
        << "\xEF\xBB\xBF// header\n{ \"k\\tey\" = \"\\\\ \\\" \\n \\t \\r \\a \\b \\f \\v \\101\\351\\200 "
           "\\U00e9\\UD83D\\UDE00\"; 'single' = <00 ff>; list = (a, \"b c\", (), {}, ); }";
    expectSameAsPeer(files, scratch.path());
}

} // namespace
} // namespace qm
