// What curl prints in the FTP client's runs: standard error (the error message and the progress bar), a listing
// and the -I answer with a file's size.
#include "FuzzInput.hpp"
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/CurlMessages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = qm::fuzz::text(data, size);
    (void)qm::curlErrorMessage(input);
    if (const auto fraction = qm::curlProgressFraction(input); fraction && (*fraction < 0 || *fraction > 1))
        __builtin_trap();
    (void)qm::CurlFTPClient::listedNames(input);
    (void)qm::CurlFTPClient::contentLength(input);
    return 0;
}
