// Prints "<sha256>  <file>" for each file argument, as sha256sum does, through the release's streamed digest.
#include "Packaging/FileDigest.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const auto digest = qm::Packaging::FileDigest::sha256(argv[i]);
            std::printf("%s  %s\n", digest.sha256.c_str(), argv[i]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            status = 1;
        }
    }
    return status;
}
