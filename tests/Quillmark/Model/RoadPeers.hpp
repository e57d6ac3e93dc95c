#pragma once

// The real hosts of the release road, on loopback at ports chosen at run time: s3rver as the R2 bucket and
// vsftpd as the FTP or FTPS server, each with nginx serving what was uploaded at the app's public address.
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FtpPeers.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Hosting/S3rverPeer.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/StoredFTPLogin.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "fakes/NginxPeer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

/// Where a road's files go and are served from, and how the model reaches it.
class RoadHost {
public:
    virtual ~RoadHost() = default;
    /// The public folder the app's files are served from, ending in "/".
    virtual std::string uploadFolder() const = 0;
    /// Gives the project its host settings and points the model's upload clients at the server.
    virtual void configure(AppModel& model, Project& project) = 0;
    /// The secret the user would type for those settings, in the form the model's upload settings take it.
    virtual AppModel::NewR2Secret r2Secret() const { return {}; }
    virtual std::optional<AppModel::NewFTPPassword> ftpPassword(const Project&) const { return std::nullopt; }
    /// configure(), with the secret saved where the model reads it.
    void connect(AppModel& model, Project& project) {
        configure(model, project);
        if (project.r2)
            model.env.r2Secrets->save(r2Secret().secret, r2Secret().keyID);
        if (const auto password = ftpPassword(project))
            model.env.ftpPasswords->save(password->password, password->settings.passwordAccount());
    }
    /// The text that names the host in the "is live" notice.
    virtual std::string placeName() const = 0;
    /// Where the server keeps the file it serves at uploadFolder() + `name`.
    virtual std::filesystem::path storedFile(const std::string& name) const = 0;
    /// The names of the files the server keeps in that folder, sorted.
    virtual std::vector<std::string> storedNames() const = 0;
};

/// s3rver's bucket "releases", served by nginx (s3rver keeps each object as "<key>._S3rver_object").
class S3rverRoadHost final : public RoadHost {
public:
    std::string uploadFolder() const override { return nginx_.url("/app/"); }
    std::string placeName() const override { return "Cloudflare"; }

    std::filesystem::path storedFile(const std::string& name) const override {
        return s3rver_.bucketFolder("releases") / "app" / (name + "._S3rver_object");
    }

    std::vector<std::string> storedNames() const override {
        static constexpr std::string_view object = "._S3rver_object";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(storedFile("x").parent_path()))
            if (const auto name = entry.path().filename().string(); name.ends_with(object))
                names.push_back(name.substr(0, name.size() - object.size()));
        std::sort(names.begin(), names.end());
        return names;
    }

    AppModel::NewR2Secret r2Secret() const override { return {"S3RVER", "S3RVER"}; }

    void configure(AppModel& model, Project& project) override {
        project.r2 = R2UploadSettings{fakes::testAccountID, "releases", "S3RVER", true};
        project.ftp.reset();
        model.uploadClients.r2Host = [this, &model](const R2UploadSettings& settings) {
            return r2Host(model.env, settings);
        };
    }

    /// The app's own R2 client for these settings, sent to s3rver: the app forms R2's address from the account
    /// ID and has no setting for another S3 endpoint.
    std::shared_ptr<const R2Host> r2Host(const AppEnvironment& env, const R2UploadSettings& settings,
                                         const std::optional<std::string>& typedSecret = std::nullopt) const {
        AppEnvironment live = env;
        live.simulatedCloudflareRoot.reset();
        auto client = std::make_shared<LiveR2Client>(
            *std::dynamic_pointer_cast<const LiveR2Client>(makeR2Host(live, settings, typedSecret)));
        client->endpointOverride = s3rver_.endpoint();
        return client;
    }

    /// An access key ID in R2's form that s3rver lets in besides its own "S3RVER".
    static constexpr const char* keyID = "00112233445566778899aabbccddeeff";

private:
    fakes::S3rverPeer s3rver_{{"releases"}, {keyID}};
    fakes::NginxPeer nginx_{"    location / {\n      root " + s3rver_.bucketFolder("releases").string() +
                            ";\n      try_files $uri._S3rver_object =404;\n    }"};
};

/// vsftpd's anonymous login writing into "pub", with FTPS when `secure`, served by nginx.
class VsftpdRoadHost final : public RoadHost {
public:
    explicit VsftpdRoadHost(bool secure)
        : secure_(secure), certificate_(secure ? std::optional(TestCertificate::makeIn(folder_.path())) : std::nullopt),
          vsftpd_(certificate_), nginx_("    location / {\n      root " + vsftpd_.pub().string() + ";\n    }") {}

    std::string uploadFolder() const override { return nginx_.url("/app/"); }
    std::string placeName() const override { return "127.0.0.1:" + std::to_string(vsftpd_.port()); }
    std::filesystem::path storedFile(const std::string& name) const override { return vsftpd_.pub() / "app" / name; }
    std::vector<std::string> storedNames() const override {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(vsftpd_.pub() / "app"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int port() const { return vsftpd_.port(); }

    std::optional<AppModel::NewFTPPassword> ftpPassword(const Project& project) const override {
        if (!project.ftp)
            return std::nullopt;
        return AppModel::NewFTPPassword{"road-test@example.com", *project.ftp};
    }

    void configure(AppModel& model, Project& project) override {
        FTPUploadSettings settings;
        settings.server = "127.0.0.1";
        settings.port = vsftpd_.port();
        settings.security = secure_ ? FTPUploadSettings::Security::tls : FTPUploadSettings::Security::none;
        settings.user = "anonymous";
        settings.archiveFolder = "pub/app";
        settings.automatic = true;
        project.ftp = settings;
        project.r2.reset();
        // The client the app makes, but trusting the test's own certificate.
        model.uploadClients.ftpClient = [&model, certificate = certificate_](const FTPUploadSettings& s) {
            return std::shared_ptr<FTPClient>(std::make_shared<CurlFTPClient>(
                s.server, s.port, s.security, std::make_shared<StoredFTPLogin>(s, *model.env.ftpPasswords),
                std::make_shared<ProcessCurlRunner>(),
                certificate ? std::optional(certificate->certificate) : std::nullopt));
        };
    }

private:
    bool secure_;
    TemporaryFolder folder_{"qm-road-ftp-"};
    std::optional<TestCertificate> certificate_;
    Vsftpd vsftpd_;
    fakes::NginxPeer nginx_;
};

/// The three hosts every road runs against.
enum class RoadHostKind { r2, ftp, ftps };

inline std::unique_ptr<RoadHost> makeRoadHost(RoadHostKind kind) {
    switch (kind) {
    case RoadHostKind::r2:
        return std::make_unique<S3rverRoadHost>();
    case RoadHostKind::ftp:
        return std::make_unique<VsftpdRoadHost>(false);
    case RoadHostKind::ftps:
        break;
    }
    return std::make_unique<VsftpdRoadHost>(true);
}

/// Test names for the hosts: R2, FTP and FTPS.
inline std::string roadHostName(const ::testing::TestParamInfo<RoadHostKind>& info) {
    switch (info.param) {
    case RoadHostKind::r2:
        return "R2";
    case RoadHostKind::ftp:
        return "FTP";
    case RoadHostKind::ftps:
        break;
    }
    return "FTPS";
}

} // namespace qm::testing
