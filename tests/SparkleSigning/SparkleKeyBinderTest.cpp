/*
 * Tests the search for the account whose public key equals a given one, using a store that answers
 * from a table and notes each account it is asked about. The notes matter as much as the result,
 * since they show the order of the questions and where the search stops.
 */
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace qm {
namespace {

/// A store that answers from a table and records which accounts were asked.
class TableStore final : public SparkleKeyStore {
public:
    std::vector<std::string> accounts;
    std::map<std::string, std::string> keys;
    // Empty by default, and an empty optional equals no account name, so nothing throws unless a
    // test sets it.
    std::optional<std::string> throwFor;
    std::vector<std::string> asked;

    std::vector<std::string> listAccounts() override { return accounts; }
    std::optional<std::string> publicKey(const std::string& account) override {
        // Noted before the throw, so an account that fails still shows up as asked.
        asked.push_back(account);
        if (throwFor == account)
            throw std::runtime_error("denied");
        auto it = keys.find(account);
        return it == keys.end() ? std::nullopt : std::optional(it->second);
    }
    std::string createKey(const std::string&) override { return {}; }
    void exportBackup(const std::string&, const std::filesystem::path&) override {}
    std::string sign(const std::filesystem::path&, const std::string&, std::stop_token) override { return {}; }
    void restoreBackup(const std::filesystem::path&, const std::string&) override {}
};

using Names = std::vector<std::string>;

TEST(SparkleKeyBinder, AsksCandidatesFirstThenTheRestInOrder) {
    TableStore store;
    store.accounts = {"a", "b", "c"};
    store.keys = {{"a", "KEY"}, {"b", "other"}};
    // The candidate "x" is not among the listed accounts and is skipped. "c" has no key, then "a"
    // matches, so "b" is not asked.
    EXPECT_EQ(SparkleKeyBinder::findAccount("KEY", store, {"c", "x"}), "a");
    EXPECT_EQ(store.asked, (Names{"c", "a"}));

    store.asked.clear();
    // A candidate given twice is asked twice; duplicates are not removed.
    EXPECT_EQ(SparkleKeyBinder::findAccount("KEY", store, {"c", "c"}), "a");
    EXPECT_EQ(store.asked, (Names{"c", "c", "a"}));

    store.asked.clear();
    EXPECT_EQ(SparkleKeyBinder::findAccount("KEY ", store, {}), std::nullopt); // plain text comparison
    EXPECT_EQ(store.asked, (Names{"a", "b", "c"}));
}

TEST(SparkleKeyBinder, EmptyStoresAndErrors) {
    TableStore empty;
    EXPECT_EQ(SparkleKeyBinder::findAccount("KEY", empty, {"a"}), std::nullopt);
    // The candidate isn't listed by the store, so there is nobody to ask.
    EXPECT_TRUE(empty.asked.empty());

    TableStore failing;
    failing.accounts = {"a", "b"};
    failing.keys = {{"b", "KEY"}};
    failing.throwFor = "a";
    // The error ends the search instead of counting as no match: "b" holds the key but is not
    // reached.
    EXPECT_THROW(SparkleKeyBinder::findAccount("KEY", failing, {}), std::runtime_error);
    EXPECT_EQ(failing.asked, Names{"a"});
}

} // namespace
} // namespace qm
