// Stand-in for Apple's stapler: "staple <path>" fetches the ticket that the stand-in notary service issued
// for the item's signature and attaches it; "validate <path>" checks that a matching ticket is attached.

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "support/CodeSignatureManifest.hpp"
#include "support/NotaryTicket.hpp"
#include "support/StandinState.hpp"

#include <chrono>
#include <iostream>
#include <string>

namespace {

using namespace qm;
using namespace qm::standins;
namespace fs = std::filesystem;

/// The ticket the notary service issued for this hash, if any.
std::optional<NotaryTicket> issuedTicket(const std::string& cdhash) {
    const auto text = files::readIfPresent(stateFolder("notary") / "submissions.json");
    if (!text)
        return std::nullopt;
    try {
        const auto submissions = json::parse(*text);
        for (const auto& [id, s] : submissions.items()) {
            if (s.value("verdict", "") != "Accepted")
                continue;
            for (const auto& h : s.value("cdhashes", json::Json::array()))
                if (h.is_string() && h.get<std::string>() == cdhash)
                    return NotaryTicket{cdhash, id, s.value("createdDate", "")};
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

int staple(const fs::path& item) {
    std::cout << "Processing: " << item.string() << "\n";
    const auto cdhash = NotaryTicket::cdhashOf(item);
    if (!cdhash) {
        std::cerr << item.filename().string() << " is not signed, so no ticket can be found for it.\n"
                  << "The staple and validate action failed! Error 65.\n";
        return 65;
    }
    const auto ticket = issuedTicket(*cdhash);
    if (!ticket) {
        std::cerr << "Ticket lookup for " << item.filename().string() << " (2/" << *cdhash
                  << ") failed: Record not found.\nThe staple and validate action failed! Error 65.\n";
        return 65;
    }
    ticket->stapleTo(item);
    std::cout << "The staple and validate action worked!\n";
    return 0;
}

int validate(const fs::path& item) {
    std::cout << "Processing: " << item.string() << "\n";
    const auto ticket = NotaryTicket::stapledTo(item);
    if (!ticket) {
        std::cerr << item.filename().string() << " does not have a ticket stapled to it.\n";
        return 65;
    }
    if (ticket->cdhash != NotaryTicket::cdhashOf(item)) {
        std::cerr << "The ticket stapled to " << item.filename().string()
                  << " does not match its signature.\nThe validate action failed! Error 65.\n";
        return 65;
    }
    std::cout << "The validate action worked!\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "staple" && std::string(argv[1]) != "validate")) {
        std::cerr << "Usage: stapler staple <path>\n       stapler validate <path>\n";
        return 64;
    }
    const fs::path item = argv[2];
    std::error_code ec;
    if (!fs::exists(item, ec)) {
        std::cerr << "Could not find " << item.string() << ".\n";
        return 66;
    }
    try {
        return std::string(argv[1]) == "staple" ? staple(item) : validate(item);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\nThe " << argv[1] << " action failed! Error 65.\n";
        return 65;
    }
}
