// What a second launch sends the running Quillmark over its local socket. Whatever arrives, the running app only
// ever gets absolute paths without NUL bytes, never more of them than the limit, and a message it wrote itself
// reads back the same.
#include "FuzzInput.hpp"
#include "Quillmark/Model/InstanceMessage.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qm::fuzz::text(data, size);
    const auto message = qm::InstanceMessage::decode(text);
    if (!message)
        return 0;
    if (message->documents.size() > qm::InstanceMessage::maximumDocuments)
        fail("more documents than the limit");
    for (const auto& document : message->documents) {
        const auto path = document.string();
        if (path.empty() || path.front() != '/')
            fail("a document that isn't an absolute path");
        if (path.find('\0') != std::string::npos)
            fail("a document holding a NUL");
    }
    if (qm::InstanceMessage::decode(message->encoded()) != message)
        fail("a message didn't read back the same");
    return 0;
}
