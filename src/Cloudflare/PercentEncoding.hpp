#pragma once

#include <string>
#include <string_view>

namespace qm {

/// The text with every byte outside A-Z, a-z, 0-9 and "-._~" percent-encoded (upper-case hexadecimal): the
/// strict form Cloudflare's addresses, forms and key ids all take.
std::string percentEncodeUnreserved(std::string_view text);

} // namespace qm
