// The bytes a browser (or anything else on this machine) sends to the sign-in listener.
#include "Cloudflare/LoopbackListener.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto received = qm::fuzz::text(data, size);
    const auto reply = qm::LoopbackListener::reply(received, "state-0123456789");
    // Only a redirect that carries the expected state is ever accepted.
    if (reply.accepted) {
        const auto state = reply.accepted->find("state");
        if (state == reply.accepted->end() || state->second != "state-0123456789")
            __builtin_trap();
    }
    (void)qm::LoopbackListener::parseRequestLine(received.substr(0, received.find('\r')));
    return 0;
}
