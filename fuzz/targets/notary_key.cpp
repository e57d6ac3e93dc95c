// The text of a key file the user chooses as their App Store Connect key: only a PEM private key counts.
#include "FuzzInput.hpp"
#include "ReleasePipeline/NotaryKeyFile.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = qm::fuzz::text(data, size);
    // Whatever the text, a key is one whose PEM block says it is a private key.
    if (qm::NotaryKeyFile::holdsPrivateKey(text) && text.find("-----BEGIN PRIVATE KEY-----") == std::string_view::npos)
        __builtin_trap();
    return 0;
}
