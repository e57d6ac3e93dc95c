/*
 * Carries a user-facing sentence when hashing, signing or randomness cannot proceed.
 */
#pragma once

#include "Platform/Core/Error.hpp"

namespace qm {

class CryptoError final : public Error {
public:
    using Error::Error;
};

} // namespace qm
