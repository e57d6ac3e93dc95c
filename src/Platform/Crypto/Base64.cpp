#include "Platform/Crypto/Base64.hpp"

#include <sodium.h>

namespace qm::base64 {

namespace {

std::string encodeVariant(std::string_view bytes, int variant) {
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.pop_back(); // the terminating NUL sodium writes
    return out;
}

} // namespace

std::string encode(std::string_view bytes) {
    return encodeVariant(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string encodeURLSafeUnpadded(std::string_view bytes) {
    return encodeVariant(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::string encodeURLSafeUnpadded(const Bytes& bytes) {
    return encodeURLSafeUnpadded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string encode(const Bytes& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> decode(std::string_view text) {
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // No characters to ignore and no end pointer: sodium then fails unless every character is consumed,
    // the padding is exact and the unused bits are zero.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

} // namespace qm::base64
