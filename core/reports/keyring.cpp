/*
 * Reads and stores secrets in the desktop keyring through libsecret over the session bus. Each
 * call turns a KeyringItem into a Lookup, a libsecret schema plus an attribute table that only
 * borrows the item's strings, so the item must outlive the lookup. A lookup goes through
 * secret_password_lookupv_sync while unlock prompts are allowed; after
 * allowKeyringUnlockPrompt(false) it uses a search that never unlocks and reports locked matches
 * instead. The prompt flag is a process-wide atomic.
 */
#include "core/reports/keyring.h"

#include <libsecret/secret.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace veltrop {

namespace {

// The item's schema (names pointing into item) and its attributes as libsecret takes them.
struct Lookup {
    // Zero-initialised, so any unused attribute slots are null.
    SecretSchema schema{};
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes{
        g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref};

    explicit Lookup(const KeyringItem& item) {
        schema.name = item.schema.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        std::size_t i = 0;
        for (const auto& [name, value] : item.attributes) {
            // The last slot of the fixed schema array is kept for the null terminator; extra
            // attributes are left out of both the schema and the table.
            if (i + 1 >= std::size(schema.attributes))
                break;
            schema.attributes[i++] = {name.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
            // The table has no destroy functions and stores pointers into the item's strings; the
            // const_cast exists only because GHashTable takes gpointer.
            g_hash_table_insert(attributes.get(), const_cast<char*>(name.c_str()),
                                const_cast<char*>(value.c_str()));
        }
        schema.attributes[i] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
};

std::atomic<bool> gUnlockPromptAllowed{true};

// The lookup without an unlock: the matching items, locked ones included, and the secret of
// the first unlocked one.
KeyringAnswer searchWithoutUnlocking(const Lookup& lookup) {
    KeyringAnswer answer;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    // No service gives an empty answer that is not marked locked either.
    if (service == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        return answer;
    }
    // SECRET_SEARCH_ALL includes locked items, and LOAD_SECRETS fills in the secrets of unlocked
    // ones; a null list on error simply skips the loop.
    GList* items = secret_service_search_sync(
        service, &lookup.schema, lookup.attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    if (error != nullptr)
        g_error_free(error);
    for (GList* at = items; at != nullptr && !answer.secret; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret_item_get_locked(item)) {
            answer.locked = true;
            continue;
        }
        // An unlocked item with no loaded secret, or one whose secret is not text, is passed over.
        if (SecretValue* value = secret_item_get_secret(item)) {
            if (const gchar* text = secret_value_get_text(value))
                answer.secret = std::string(text);
            secret_value_unref(value);
        }
    }
    // locked is reported only when no secret was found: a locked match followed by an unlocked one
    // with a secret yields the secret and locked false.
    if (answer.secret)
        answer.locked = false;
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return answer;
}

} // namespace

void allowKeyringUnlockPrompt(bool allowed) {
    gUnlockPromptAllowed = allowed;
}

bool keyringAvailable() {
    // This only checks the environment variable; keyringProblem also checks that a keyring
    // answers.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
}

std::optional<std::string> keyringProblem() {
    if (!keyringAvailable())
        return std::string("no session bus");
    // Opening a session makes the keyring answer, not only the bus.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service != nullptr)
        g_object_unref(service);
    if (error == nullptr)
        return std::nullopt;
    std::string why = error->message;
    g_error_free(error);
    return why;
}

std::optional<std::string> keyringSecret(const KeyringItem& item) {
    return keyringLookup(item).secret;
}

KeyringAnswer keyringLookup(const KeyringItem& item) {
    // Without a bus the answer is empty and libsecret is never called.
    if (!keyringAvailable())
        return {};
    const Lookup lookup(item);
    if (!gUnlockPromptAllowed)
        return searchWithoutUnlocking(lookup);
    GError* error = nullptr;
    gchar* found =
        secret_password_lookupv_sync(&lookup.schema, lookup.attributes.get(), nullptr, &error);
    if (error != nullptr)
        g_error_free(error);
    // Both "no match" and an error give an empty answer; the error text is discarded.
    if (found == nullptr)
        return {};
    KeyringAnswer answer;
    answer.secret = std::string(found);
    secret_password_free(found);
    return answer;
}

std::optional<std::string> storeKeyringSecret(const KeyringItem& item, const std::string& label,
                                              const std::string& secret, const std::string& what) {
    const Lookup lookup(item);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(&lookup.schema, lookup.attributes.get(),
                                                        SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        secret.c_str(), nullptr, &error);
    // An error message takes precedence over a plain false from the store call.
    if (error != nullptr) {
        std::string reason = "The keyring did not store " + what + ": ";
        reason += error->message;
        g_error_free(error);
        return reason;
    }
    if (!stored)
        return "The keyring did not store " + what;
    return std::nullopt;
}

} // namespace veltrop
