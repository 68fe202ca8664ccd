/*
 * Keeps named secrets in the Secret Service keyring through libsecret and offers get, set and
 * remove as commands. Each entry is found by two attributes, the application's identifier and the
 * secret's name, so all three operations must pass the same pair. Names are checked before the
 * keyring is touched, and keyring errors become exceptions. The calls are synchronous: the calling
 * thread waits until the keyring answers.
 */
#include "app/secrets_libsecret.h"

#include <libsecret/secret.h>

#include <stdexcept>

#include "shell/identity.h"
#include "shell/sign_in_policy.h"

namespace tovalune::app {

namespace {

using nlohmann::json;

// Static, so the pointer stays valid for every call. The entry with the null name ends the
// attribute list. With no flags set, libsecret matches the schema name too, so changing it would
// hide secrets already stored.
const SecretSchema* schema() {
  static const SecretSchema value = {"in.zarvo.tovalune.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// Takes over the error: the message is copied before the error is freed, then thrown. A null error
// gets the general text.
[[noreturn]] void fail(GError* error) {
  std::string text = error != nullptr ? error->message : "the keyring failed";
  g_clear_error(&error);
  throw std::runtime_error(text);
}

}  // namespace

std::optional<std::string> secret_get(const std::string& name) {
  shell::check_secret_name(name);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service",
                                             shell::kIdentifier, "account", name.c_str(), nullptr);
  // Tested before the value, because a null value alone can't tell a failed lookup from a name
  // with no secret.
  if (error != nullptr) fail(error);
  if (value == nullptr) return std::nullopt;
  std::string out = value;
  // Unlike g_free, this also wipes libsecret's buffer; the returned string is an ordinary copy.
  secret_password_free(value);
  return out;
}

void secret_set(const std::string& name, const std::string& value) {
  shell::check_secret_name(name);
  // The keyring keeps text up to its first NUL: the rest would be lost without a word.
  if (value.find('\0') != std::string::npos) {
    throw std::runtime_error("a secret may not hold a NUL character");
  }
  GError* error = nullptr;
  const std::string label = std::string(shell::kProductName) + " sign-in";
  // Storing under attributes that already exist replaces the old value, so setting a name twice
  // leaves one entry. The label is only for display and plays no part in lookups.
  if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                  nullptr, &error, "service", shell::kIdentifier, "account",
                                  name.c_str(), nullptr)) {
    fail(error);
  }
}

void secret_remove(const std::string& name) {
  shell::check_secret_name(name);
  GError* error = nullptr;
  // False without an error means there was nothing to remove, which is fine.
  secret_password_clear_sync(schema(), nullptr, &error, "service", shell::kIdentifier, "account",
                             name.c_str(), nullptr);
  if (error != nullptr) fail(error);
}

void register_secret_commands(shell::CommandSet& commands) {
  commands.handle("secret_get", [](const json& args) -> shell::Reply {
    // A missing or non-string "name" throws from the JSON library before the keyring is reached.
    auto value = secret_get(args.at("name").get<std::string>());
    // A name with no secret replies null, while a stored empty string replies "", so the caller
    // can tell them apart.
    return value ? json(*value) : json(nullptr);
  });
  commands.handle("secret_set", [](const json& args) -> shell::Reply {
    secret_set(args.at("name").get<std::string>(), args.at("value").get<std::string>());
    return nullptr;
  });
  commands.handle("secret_remove", [](const json& args) -> shell::Reply {
    secret_remove(args.at("name").get<std::string>());
    return nullptr;
  });
}

}  // namespace tovalune::app
