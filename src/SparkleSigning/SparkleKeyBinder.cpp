/*
 * Puts the accounts in the order in which they are worth asking, then stops at the first match.
 */
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <algorithm>
#include <set>

namespace qm::SparkleKeyBinder {

std::optional<std::string> findAccount(const std::string& publicKey, SparkleKeyStore& store,
                                       const std::vector<std::string>& candidates) {
    const std::vector<std::string> accounts = store.listAccounts();
    const std::set<std::string> known(accounts.begin(), accounts.end());
    const std::set<std::string> wanted(candidates.begin(), candidates.end());
    std::vector<std::string> order;
    for (const auto& c : candidates)
        if (known.contains(c))
            order.push_back(c);
    // With accounts a, b, c and candidates c, x the order is c, a, b: x is unknown, and c isn't
    // asked twice.
    for (const auto& a : accounts)
        if (!wanted.contains(a))
            order.push_back(a);
    for (const auto& account : order)
        if (store.publicKey(account) == publicKey)
            return account;
    return std::nullopt;
}

} // namespace qm::SparkleKeyBinder
