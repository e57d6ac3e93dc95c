/*
 * Chooses the message by kind: anything but tooLarge reads as not HTTP.
 */
#include "Platform/Http/HTTPFetchError.hpp"

namespace qm {

HTTPFetchError::HTTPFetchError(Kind kind)
    : Error(kind == Kind::tooLarge ? "The response is larger than expected." : "The server didn't answer over HTTP."),
      kind_(kind) {}

} // namespace qm
