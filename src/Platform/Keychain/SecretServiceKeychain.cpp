#include "Platform/Keychain/SecretServiceKeychain.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace qm {
namespace {

// Matching ignores the schema name, so items with the same attributes from other tools count.
SecretSchema makeSchema() {
    SecretSchema s{};
    s.name = "dev.quillmark.GenericPassword";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}
const SecretSchema schema = makeSchema();

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

void requireText(const std::string& value, const char* name);

Attributes attributes(const std::string& service, const std::string* account) {
    requireText(service, "service");
    if (account != nullptr)
        requireText(*account, "account");
    // The table borrows the texts; they outlive every call that uses it.
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    if (account != nullptr)
        g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    return table;
}

bool serviceAnswers() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        return false;
    }
    g_object_unref(service);
    return true;
}

/// Throws the failure; when no Secret Service answers at all, of kind unreachable: nothing can be kept until one runs.
[[noreturn]] void fail(const std::string& what, GError* error) {
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    const int status = error != nullptr ? error->code : 0;
    if (error != nullptr)
        g_error_free(error);
    if (!serviceAnswers())
        throw KeychainError(what + ": no Secret Service answers (" + reason + ")", status,
                            KeychainError::Kind::unreachable);
    throw KeychainError(what + ": " + reason, status);
}

// The service keeps secrets as UTF-8 text; anything else would come back changed or not at all.
void requireText(const std::string& value, const char* name) {
    if (value.find('\0') != std::string::npos ||
        g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) == FALSE)
        throw KeychainError(std::string("A keychain ") + name + " must be UTF-8 text without NUL characters.");
}

} // namespace

bool SecretServiceKeychain::isReachable() {
    return serviceAnswers();
}

std::optional<std::string> SecretServiceKeychain::read(const std::string& service, const std::string& account) {
    auto table = attributes(service, &account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookupv_sync(&schema, table.get(), nullptr, &error);
    if (error != nullptr)
        fail("The keychain couldn't be read", error);
    if (secret == nullptr)
        return std::nullopt;
    std::string out(secret);
    secret_password_free(secret); // wipes the copy held by libsecret
    return out;
}

bool SecretServiceKeychain::exists(const std::string& service, const std::string& account) {
    // Looks at attributes only, so no secret leaves the service and a locked item still counts.
    auto table = attributes(service, &account);
    GError* error = nullptr;
    GList* found = secret_password_searchv_sync(&schema, table.get(), SECRET_SEARCH_NONE, nullptr, &error);
    if (error != nullptr)
        fail("The keychain couldn't be read", error);
    const bool any = found != nullptr;
    g_list_free_full(found, g_object_unref);
    return any;
}

void SecretServiceKeychain::save(const std::string& service, const std::string& account, const std::string& label,
                                 const std::string& secret) {
    requireText(label, "label");
    requireText(secret, "secret");
    auto table = attributes(service, &account);
    GError* error = nullptr;
    // The service replaces the item with the same attributes in place: it is never missing in between.
    const gboolean ok = secret_password_storev_sync(&schema, table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                    secret.c_str(), nullptr, &error);
    if (!ok || error != nullptr)
        fail("The keychain item couldn't be saved", error);
}

bool SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
    auto table = attributes(service, &account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clearv_sync(&schema, table.get(), nullptr, &error);
    if (error != nullptr)
        fail("The keychain item couldn't be deleted", error);
    return removed != FALSE;
}

std::vector<std::string> SecretServiceKeychain::accounts(const std::string& service) {
    auto table = attributes(service, nullptr);
    GError* error = nullptr;
    GList* found = secret_password_searchv_sync(&schema, table.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error != nullptr)
        fail("The keychain couldn't be read", error);
    std::vector<std::string> out;
    for (GList* l = found; l != nullptr; l = l->next) {
        GHashTable* attrs = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
        if (attrs == nullptr)
            continue;
        if (const auto* account = static_cast<const char*>(g_hash_table_lookup(attrs, "account")))
            out.emplace_back(account);
        g_hash_table_unref(attrs);
    }
    g_list_free_full(found, g_object_unref);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace qm
