#pragma once

#include "Hosting/FileDigest.hpp"
#include "Hosting/UploadDestination.hpp"
#include "Hosting/UploadEvent.hpp"
#include "Platform/Files/Files.hpp"

#include <algorithm>
#include <cctype>
#include <stop_token>
#include <utility>
#include <vector>

namespace qm {

/// Puts a release's files on one destination: every file is hashed, checked against its recorded digest and
/// placed before anything is sent; then archives, "latest" copies and feeds go up in that order, one at a time.
/// An archive already on the host is never replaced: the same contents count as already there, other contents
/// stop the run before the "latest" copy and the feed are touched.
template <UploadDestination Destination> struct HostUploader {
    Destination destination;

    /// Blocking. Throws Destination::Failure (or CancellationError from the destination).
    UploadReport upload(const std::vector<UploadFile>& files, const UploadEventHandler& onEvent,
                        std::stop_token stop = {}) const {
        std::vector<UploadFile> sorted = files;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const UploadFile& a, const UploadFile& b) { return a.kind < b.kind; });
        UploadReport report;
        if (sorted.empty()) {
            return report;
        }
        const auto send = [&](const UploadEvent& event) {
            if (onEvent) {
                onEvent(event);
            }
        };

        std::vector<FileDigest> digests;
        digests.reserve(sorted.size());
        for (const UploadFile& file : sorted) {
            FileDigest digest;
            try {
                digest = fileDigest(file.local);
            } catch (const FileError&) {
                throw destination.makeUnreadableError(file);
            }
            if (file.expected && !matches(*file.expected, digest)) {
                throw destination.makeChangedError(file);
            }
            destination.checkPlacement(file);
            digests.push_back(std::move(digest));
        }

        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const UploadFile& file = sorted[i];
            const FileDigest& digest = digests[i];
            const std::string name = file.filename();
            // An archive is written only where nothing is: when another upload put a file there between the
            // look-up and the write, that file is judged as the look-up judges one (and looked up again).
            bool alreadyThere = false;
            for (int attempt = 1;; ++attempt) {
                if (file.kind == UploadFile::Kind::archive) {
                    if (const auto hosted = destination.findHostedFile(file, digest, stop)) {
                        const bool same =
                            hosted->sha256 ? *hosted->sha256 == digest.sha256 : hosted->length == digest.length;
                        if (!same) {
                            throw destination.makeDiffersError(file);
                        }
                        alreadyThere = true;
                        break;
                    }
                }
                send(UploadEvent::uploading(name, 0, digest.length));
                const std::int64_t total = digest.length;
                const UploadOutcome outcome = destination.upload(
                    file, digest,
                    [&send, name, total](std::int64_t sent) {
                        send(UploadEvent::uploading(name, std::min(sent, total), total));
                    },
                    stop);
                if (outcome == UploadOutcome::written) {
                    break;
                }
                // Taken at the write, gone at the next look-up, again and again: a place that won't hold still.
                if (attempt == maximumWriteAttempts) {
                    throw destination.makeDiffersError(file);
                }
            }
            if (alreadyThere) {
                report.alreadyThere.push_back(name);
                send(UploadEvent::alreadyThere(name));
                continue;
            }
            if (file.expected) {
                bool unchanged = false;
                try {
                    unchanged = fileDigest(file.local) == digest;
                } catch (const FileError&) {
                    unchanged = false;
                }
                if (!unchanged) {
                    throw destination.makeChangedError(file);
                }
            }
            report.uploaded.push_back(name);
            send(UploadEvent::uploaded(name));
        }
        return report;
    }

    /// How often an archive's place may be found free at the look-up and taken at the write.
    static constexpr int maximumWriteAttempts = 3;

private:
    /// The recorded digest is compared in lower case; its length must agree too.
    static bool matches(const FileDigest& expected, const FileDigest& actual) {
        std::string lower = expected.sha256;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower == actual.sha256 && expected.length == actual.length;
    }
};

} // namespace qm
