// Stand-in for Gatekeeper's spctl: "--assess" (or "-a") accepts an app ("-t exec") or a disk image
// ("-t open --context context:primary-signature") only when it is signed by a Developer ID identity, its
// signature still matches its contents, and a matching notary ticket is stapled to it. Like the real tool it
// reports on standard error and exits 3 when it rejects.

#include "support/CodeSignatureManifest.hpp"
#include "support/NotaryTicket.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm::standins;
namespace fs = std::filesystem;

constexpr int rejected = 3;

int usage() {
    std::cerr << "Usage: spctl --assess [--type exec|open] [--context context:primary-signature] [-v...] <path>\n";
    return 2;
}

int reject(const fs::path& item, const std::string& why) {
    std::cerr << item.string() << ": rejected\n" << why << "\n";
    return rejected;
}

int assess(const fs::path& item, const std::string& type) {
    std::optional<CodeSignatureManifest> signature;
    if (type == "exec") {
        if (!fs::is_directory(item))
            return reject(item, "source=no usable signature");
        signature = CodeSignatureManifest::readBundle(item);
        if (signature && !signature->mismatches(item).empty()) {
            std::cerr << item.string() << ": a sealed resource is missing or invalid\n";
            return rejected;
        }
    } else {
        if (!fs::is_regular_file(item))
            return reject(item, "source=no usable signature");
        const FlatFile flat = FlatFile::read(item);
        signature = flat.signature();
        if (signature) {
            auto digest = signature->files.find("");
            if (digest == signature->files.end() || digest->second != sha256Hex(flat.content)) {
                std::cerr << item.string() << ": a sealed resource is missing or invalid\n";
                return rejected;
            }
        }
    }
    if (!signature || signature->isAdHoc())
        return reject(item, "source=no usable signature");
    if (!signature->isDeveloperID())
        return reject(item, "source=Not a Developer ID\norigin=" + signature->identity);
    const auto ticket = NotaryTicket::stapledTo(item);
    if (!ticket || ticket->cdhash != NotaryTicket::cdhashOf(item))
        return reject(item, "source=Unnotarized Developer ID\norigin=" + signature->identity);
    std::cerr << item.string() << ": accepted\nsource=Notarized Developer ID\norigin=" << signature->identity << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool assessing = false;
    std::string type = "exec";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-a" || arg == "--assess") {
            assessing = true;
        } else if (arg == "-t" || arg == "--type") {
            if (++i >= argc)
                return usage();
            type = argv[i];
        } else if (arg == "--context") {
            if (++i >= argc)
                return usage();
            if (std::string(argv[i]) != "context:primary-signature")
                return usage();
        } else if (arg == "-v" || arg == "-vv" || arg == "-vvv" || arg == "--verbose") {
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (!assessing || paths.empty() || (type != "exec" && type != "open" && type != "execute"))
        return usage();
    if (type == "execute")
        type = "exec";
    int status = 0;
    for (const auto& path : paths) {
        try {
            if (!fs::exists(path)) {
                std::cerr << path << ": No such file or directory\n";
                status = 1;
                continue;
            }
            if (int rc = assess(path, type); rc != 0)
                status = rc;
        } catch (const std::exception& e) {
            std::cerr << path << ": " << e.what() << "\n";
            status = rejected;
        }
    }
    return status;
}
