// Stand-in for Apple's notarytool: store-credentials, history, submit, info and log, against a notary service
// kept in a local folder (see support/StandinState.hpp). It judges what is submitted for real: every app in a
// zip or in a disk image, and the disk image itself, must carry a Developer ID signature whose file digests and
// sealed links match; apps also need the hardened runtime, a secure timestamp and no debugging entitlement.
// Accepted items get tickets that the stand-in stapler can staple.
//
// Settings for tests: QM_STANDIN_NOTARY_PENDING (status checks answered "In Progress" before the verdict,
// default 1) and QM_STANDIN_NOTARY_OUTAGE (when not empty, every call fails as a lost connection).

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonFile.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "support/ArchiveContents.hpp"
#include "support/ArchiveNames.hpp"
#include "support/CodeSignatureManifest.hpp"
#include "support/DiskImageFormat.hpp"
#include "support/StandinState.hpp"
#include "support/StateLock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::standins;
using json::Json;
namespace fs = std::filesystem;

constexpr const char* manifestSuffix = "/Contents/_CodeSignature/manifest.json";

struct Failure {
    int code;
    std::string message;
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
};

Arguments parse(int argc, char** argv) {
    static const std::map<std::string, std::string> valued{{"--keychain-profile", "--keychain-profile"},
                                                           {"-p", "--keychain-profile"},
                                                           {"--output-format", "--output-format"},
                                                           {"-f", "--output-format"},
                                                           {"--key", "--key"},
                                                           {"-k", "--key"},
                                                           {"--key-id", "--key-id"},
                                                           {"-d", "--key-id"},
                                                           {"--issuer", "--issuer"},
                                                           {"-i", "--issuer"},
                                                           {"--timeout", "--timeout"}};
    static const std::set<std::string> switches{"--no-wait", "--wait", "--validate", "--verbose", "-v"};
    Arguments a;
    if (argc < 2)
        throw Failure{64, "Error: Missing expected argument '<subcommand>'"};
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (auto it = valued.find(arg); it != valued.end()) {
            if (i + 1 >= argc)
                throw Failure{64, "Error: Missing value for '" + arg + "'"};
            a.options[it->second] = argv[++i];
        } else if (switches.contains(arg)) {
            a.flags.insert(arg);
        } else if (!arg.empty() && arg[0] == '-') {
            throw Failure{64, "Error: Unknown option '" + arg + "'"};
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

std::string option(const Arguments& a, const std::string& name) {
    auto it = a.options.find(name);
    if (it == a.options.end() || it->second.empty())
        throw Failure{64, "Error: Missing expected argument '" + name + "'"};
    return it->second;
}

std::string positional(const Arguments& a, const char* what) {
    if (a.positional.size() != 1)
        throw Failure{64, std::string("Error: Missing expected argument '<") + what + ">'"};
    return a.positional[0];
}

// 8 to 12 capital ASCII letters and digits, as App Store Connect issues them.
bool isKeyID(const std::string& s) {
    return s.size() >= 8 && s.size() <= 12 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string lowercaseAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string now() {
    return time::iso8601(time::toTimestamp(std::chrono::system_clock::now()));
}

Json readObject(const fs::path& file) {
    return json::readObjectFile(file).object.value_or(Json::object());
}

void writeObject(const fs::path& file, const Json& j) {
    files::writeAtomically(file, json::pretty(j));
}

void print(const Arguments& a, const Json& value, const std::string& text) {
    auto it = a.options.find("--output-format");
    if (it != a.options.end() && it->second == "json")
        std::cout << json::compact(value) << "\n";
    else
        std::cout << text << "\n";
}

class NotaryStandin {
public:
    NotaryStandin() : state_(stateFolder("notary")) {}

    int storeCredentials(const Arguments& a) {
        const std::string profile = positional(a, "profile-name");
        const std::string keyFile = option(a, "--key");
        const std::string keyID = option(a, "--key-id");
        const std::string issuer = option(a, "--issuer");
        const auto key = files::readIfPresent(keyFile);
        if (!key || key->find("-----BEGIN PRIVATE KEY-----") == std::string::npos)
            throw Failure{1, "Error: HTTP status code: 401. Unable to authenticate: " + keyFile +
                                 " holds no API private key."};
        if (!isKeyID(keyID))
            throw Failure{1, "Error: HTTP status code: 401. Unable to authenticate: unknown key ID " + keyID + "."};
        if (!Uuid::parse(issuer))
            throw Failure{1, "Error: HTTP status code: 401. Unable to authenticate: the issuer " + issuer +
                                 " is not an issuer ID."};
        failIfOffline();
        StateLock lock(state_);
        Json profiles = readObject(state_ / "profiles.json");
        // Only a fingerprint of the key is kept, never the key itself.
        profiles[profile] = {{"keyID", keyID}, {"issuer", issuer}, {"keyFingerprint", sha256Hex(*key)}};
        writeObject(state_ / "profiles.json", profiles);
        std::cout << "Validating your credentials...\nSuccess. Credentials validated.\n"
                  << "Credentials saved to the keychain as the profile \"" << profile << "\".\n";
        return 0;
    }

    int history(const Arguments& a) {
        requireProfile(a);
        Json list = Json::array();
        // The list is kept while it is walked: a binding into the items of a temporary would dangle.
        const Json submissions = readObject(state_ / "submissions.json");
        for (auto it = submissions.begin(); it != submissions.end(); ++it)
            list.push_back({{"id", it.key()},
                            {"name", it->value("name", "")},
                            {"status", visibleStatus(*it)},
                            {"createdDate", it->value("createdDate", "")}});
        print(a, {{"history", list}, {"message", "Successfully received submission history."}},
              "Successfully received submission history.");
        return 0;
    }

    int submit(const Arguments& a) {
        const std::string profile = requireProfile(a);
        const fs::path package = positional(a, "file-path");
        std::error_code ec;
        if (!fs::is_regular_file(package, ec))
            throw Failure{1, "Error: No file exists at " + package.string()};
        Json record = judge(package);
        const std::string id = lowercaseAscii(Uuid::random().text());
        record["profile"] = profile;
        record["createdDate"] = now();
        record["name"] = package.filename().string();
        record["sha256"] = sha256HexOfFile(package);
        record["pendingChecks"] = pendingChecks();
        {
            StateLock lock(state_);
            Json submissions = readObject(state_ / "submissions.json");
            submissions[id] = record;
            writeObject(state_ / "submissions.json", submissions);
        }
        print(a, {{"id", id}, {"message", "Successfully uploaded file"}, {"path", package.string()}},
              "Submission ID received\n  id: " + id + "\nSuccessfully uploaded file\n  path: " + package.string());
        return 0;
    }

    int info(const Arguments& a) {
        requireProfile(a);
        const std::string id = positional(a, "submission-id");
        StateLock lock(state_);
        Json submissions = readObject(state_ / "submissions.json");
        if (!submissions.contains(id))
            throw Failure{1, "Error: Submission " + id + " does not exist."};
        Json& s = submissions[id];
        const std::string status = visibleStatus(s);
        if (s.value("pendingChecks", 0) > 0)
            s["pendingChecks"] = s.value("pendingChecks", 0) - 1;
        writeObject(state_ / "submissions.json", submissions);
        print(a,
              {{"createdDate", s.value("createdDate", "")},
               {"id", id},
               {"message", "Successfully received submission info"},
               {"name", s.value("name", "")},
               {"status", status}},
              "Successfully received submission info\n  id: " + id + "\n  status: " + status);
        return 0;
    }

    int log(const Arguments& a) {
        requireProfile(a);
        const std::string id = positional(a, "submission-id");
        const Json submissions = readObject(state_ / "submissions.json");
        if (!submissions.contains(id) || visibleStatus(submissions.at(id)) == "In Progress")
            throw Failure{1, "Error: Submission log is not yet available or submission " + id + " does not exist."};
        const Json& s = submissions.at(id);
        const bool accepted = s.value("verdict", "") == "Accepted";
        Json tickets = Json::array();
        for (const auto& cdhash : s.value("cdhashes", Json::array()))
            tickets.push_back({{"path", s.value("name", "")}, {"digestAlgorithm", "SHA-256"}, {"cdhash", cdhash}});
        const Json issues = s.value("issues", Json::array());
        Json log = {
            {"logFormatVersion", 1},
            {"jobId", id},
            {"status", accepted ? "Accepted" : "Invalid"},
            {"statusSummary", accepted ? "Ready for distribution" : "Archive contains critical validation errors"},
            {"statusCode", accepted ? 0 : 4000},
            {"archiveFilename", s.value("name", "")},
            {"uploadDate", s.value("createdDate", "")},
            {"sha256", s.value("sha256", "")},
            {"ticketContents", accepted ? tickets : Json(nullptr)},
            {"issues", issues.empty() ? Json(nullptr) : issues}};
        std::cout << json::pretty(log) << "\n";
        return 0;
    }

private:
    static int pendingChecks() {
        const char* v = std::getenv("QM_STANDIN_NOTARY_PENDING");
        if (v == nullptr || *v == '\0')
            return 1;
        return std::max(0, std::atoi(v));
    }

    static void failIfOffline() {
        const char* outage = std::getenv("QM_STANDIN_NOTARY_OUTAGE");
        if (outage != nullptr && *outage != '\0')
            throw Failure{1, "Error: The network connection was lost."};
    }

    static std::string visibleStatus(const Json& s) {
        if (s.value("pendingChecks", 0) > 0)
            return "In Progress";
        return s.value("verdict", "Invalid");
    }

    std::string requireProfile(const Arguments& a) {
        const std::string profile = option(a, "--keychain-profile");
        if (!readObject(state_ / "profiles.json").contains(profile))
            throw Failure{1, "Error: No Keychain password item found for profile: " + profile};
        failIfOffline();
        return profile;
    }

    static Json issue(const std::string& path, const std::string& message) {
        return {{"severity", "error"}, {"code", nullptr},   {"path", path},
                {"message", message},  {"docUrl", nullptr}, {"architecture", "arm64"}};
    }

    static bool requestsDebugging(const CodeSignatureManifest& m) {
        if (!m.entitlements)
            return false;
        try {
            const PlistValue e = PlistSerialization::read(std::string_view(*m.entitlements));
            const PlistValue* v = e.find("com.apple.security.get-task-allow");
            return v != nullptr && v->get<bool>() != nullptr && *v->get<bool>();
        } catch (const std::exception&) {
            return false;
        }
    }

    static void judgeSignature(const CodeSignatureManifest& m, const std::string& where, bool isApp, Json& issues) {
        if (!m.isDeveloperID())
            issues.push_back(issue(where, "The binary is not signed with a valid Developer ID certificate."));
        if (!m.timestamp)
            issues.push_back(issue(where, "The signature does not include a secure timestamp."));
        if (isApp && (m.flags & CodeSignatureManifest::runtimeFlag) == 0)
            issues.push_back(issue(where, "The executable does not have the hardened runtime enabled."));
        if (isApp && requestsDebugging(m))
            issues.push_back(
                issue(where, "The executable requests the com.apple.security.get-task-allow entitlement."));
    }

    static bool isManifest(const std::string& p) {
        const std::string_view suffix(manifestSuffix);
        return p.size() > suffix.size() && std::string_view(p).substr(p.size() - suffix.size()) == suffix;
    }

    /// Judges every app among an archive's entries: its manifest must match the app's files and, when it seals
    /// them, its links; then the signature itself is judged. Returns how many apps there were.
    static std::size_t judgeApps(const std::map<std::string, ArchivedEntry>& entries, const std::string& name,
                                 Json& issues, Json& cdhashes) {
        std::set<std::string> apps;
        for (const auto& [path, entry] : entries) {
            const auto end = path.find(".app/");
            if (end != std::string::npos)
                apps.insert(path.substr(0, end + 4));
        }
        for (const auto& app : apps) {
            const std::string where = name + "/" + app;
            auto manifestEntry = entries.find(app + manifestSuffix);
            if (manifestEntry == entries.end() || !manifestEntry->second.bytes) {
                issues.push_back(issue(where, "The binary is not signed with a valid Developer ID certificate."));
                continue;
            }
            CodeSignatureManifest m;
            try {
                m = CodeSignatureManifest::fromJson(*manifestEntry->second.bytes);
            } catch (const std::exception&) {
                issues.push_back(issue(where, "The signature of the binary is invalid."));
                continue;
            }
            std::map<std::string, std::string> files, links;
            for (const auto& [path, entry] : entries) {
                if (path.rfind(app + "/", 0) != 0)
                    continue;
                const std::string relative = path.substr(app.size() + 1);
                if (relative.rfind("Contents/_CodeSignature/", 0) == 0 || relative == "Contents/CodeResources")
                    continue;
                if (entry.link)
                    links[relative] = *entry.link;
                else
                    files[relative] = entry.sha256;
            }
            if (files != m.files || (m.links && links != *m.links))
                issues.push_back(issue(where, "The signature of the binary is invalid."));
            judgeSignature(m, where, true, issues);
            cdhashes.push_back(sha256Hex(*manifestEntry->second.bytes));
        }
        return apps.size();
    }

    static Json judge(const fs::path& package) {
        Json issues = Json::array();
        Json cdhashes = Json::array();
        const std::string name = package.filename().string();
        if (package.extension() == ".zip") {
            if (judgeApps(readZipEntries(package, isManifest), name, issues, cdhashes) == 0)
                issues.push_back(issue(name, "The archive holds no app."));
        } else {
            const FlatFile flat = FlatFile::read(package);
            const auto m = flat.signature();
            if (!m) {
                issues.push_back(issue(name, "The binary is not signed with a valid Developer ID certificate."));
            } else {
                auto digest = m->files.find("");
                if (digest == m->files.end() || digest->second != sha256Hex(flat.content))
                    issues.push_back(issue(name, "The signature of the binary is invalid."));
                judgeSignature(*m, name, false, issues);
                cdhashes.push_back(sha256Hex(flat.signedBytes()));
            }
            // The image's own signature says nothing of the apps it holds: each is judged like a zip's.
            if (const auto parts = splitDiskImage(flat.content)) {
                try {
                    judgeApps(readTarEntries(parts->tar, isManifest), name, issues, cdhashes);
                } catch (const StandinError& e) {
                    issues.push_back(issue(name, std::string("The disk image could not be read: ") + e.what()));
                }
            }
        }
        return {{"verdict", issues.empty() ? "Accepted" : "Invalid"}, {"issues", issues}, {"cdhashes", cdhashes}};
    }

    fs::path state_;
};

} // namespace

int main(int argc, char** argv) {
    useUtf8Names();
    try {
        const Arguments a = parse(argc, argv);
        NotaryStandin notary;
        if (a.command == "store-credentials")
            return notary.storeCredentials(a);
        if (a.command == "history")
            return notary.history(a);
        if (a.command == "submit")
            return notary.submit(a);
        if (a.command == "info")
            return notary.info(a);
        if (a.command == "log")
            return notary.log(a);
        throw Failure{64, "Error: Unknown subcommand '" + a.command + "'"};
    } catch (const Failure& f) {
        std::cerr << f.message << "\n";
        return f.code;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
