#pragma once

#include "SparkleSigning/SparkleKeyStore.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Finds which account of a key store holds a given public key.
namespace SparkleKeyBinder {

/// Asks the store one account at a time: first the candidates it has (in their order, repeats included), then
/// its other accounts in its own order; gives the first whose public key equals `publicKey` as plain text.
/// The first error of the store ends the search and is passed on.
std::optional<std::string> findAccount(const std::string& publicKey, SparkleKeyStore& store,
                                       const std::vector<std::string>& candidates);

} // namespace SparkleKeyBinder
} // namespace qm
