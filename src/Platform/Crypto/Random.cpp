/*
 * Supplies random bytes from libsodium, initialising the library first on each call; a count of
 * zero gives an empty result.
 */
#include "Platform/Crypto/Random.hpp"

#include "Platform/Crypto/CryptoError.hpp"

#include <sodium.h>

namespace qm {

Bytes randomBytes(std::size_t count) {
    if (sodium_init() < 0)
        throw CryptoError("The system's random number source is not available.");
    Bytes out(count);
    randombytes_buf(out.data(), out.size());
    return out;
}

} // namespace qm
