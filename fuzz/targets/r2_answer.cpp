// Answers of R2's S3 API: bucket listings, error documents (a refused conditional write's too) and multipart answers.
#include "FuzzInput.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2XML.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qm::fuzz::text(data, size);
    if (const auto xml = qm::R2XML::parse(text)) {
        (void)xml->texts("Code");
        // Every record holds only the fields asked for, each with text of its own.
        for (const auto& record : xml->records("Contents", {"Key", "Size"})) {
            for (const auto& [name, value] : record) {
                if ((name != "Key" && name != "Size") || value.empty())
                    __builtin_trap();
            }
        }
    }
    const qm::Bytes body(data, data + size);
    for (int status : {200, 403, 404, 412, 500}) {
        const qm::R2Error error = qm::LiveR2Client::answerFailure({status, {}}, body, std::string("bucket"));
        if (error.message().empty())
            __builtin_trap();
    }
    return 0;
}
