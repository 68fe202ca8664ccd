/*
 * Translates values between JSON and SQLite. On the way in, bind_value() picks the SQLite type
 * from the JSON type; on the way out, row_object() builds an object from what column_value() gives
 * for each column. Blobs cross in both directions as an object whose `$bytes` key holds Base64.
 */
#include "ndb/convert.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "ndb/base64.h"

namespace tovalune::ndb {

namespace {

using nlohmann::json;

// Used to store objects and arrays as JSON text; invalid UTF-8 inside them is replaced, as dump()
// would otherwise throw.
std::string compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

int bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the text from
  // compact() is a temporary that dies before the statement is stepped.
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A double that is a whole number in the signed 64-bit range is bound as INTEGER.
int bind_number(sqlite3_stmt* stmt, int index, double d) {
  // The upper bound is exclusive because 2^63 is exact as a double but one more than the largest
  // int64, and casting it would be undefined. So 3.0 binds as INTEGER 3, while 3.5 and 1e19 bind
  // as REAL.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwo63 && d < kTwo63) {
    return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(d));
  }
  return sqlite3_bind_double(stmt, index, d);
}

// Invalid UTF-8 sequences become U+FFFD. GLib's validator rejects NUL bytes inside a sized
// string, so each run between NULs is repaired on its own and the NULs are kept.
std::string valid_utf8(const char* text, std::size_t size) {
  std::string out;
  out.reserve(size);
  std::size_t start = 0;
  // Equality is allowed so that a trailing NUL works: for "a" plus NUL (size 2) the first run is
  // "a", the NUL is pushed, start becomes 2, and an empty last run ends the loop.
  while (start <= size) {
    std::size_t end = start;
    while (end < size && text[end] != '\0') ++end;
    const char* run = text + start;
    auto len = static_cast<gssize>(end - start);
    if (g_utf8_validate(run, len, nullptr)) {
      out.append(run, end - start);
    } else {
      std::unique_ptr<gchar, decltype(&g_free)> fixed(g_utf8_make_valid(run, len), g_free);
      out.append(fixed.get());
    }
    if (end == size) break;
    out.push_back('\0');
    start = end + 1;
  }
  return out;
}

}  // namespace

int bind_value(sqlite3_stmt* stmt, int index, const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return sqlite3_bind_null(stmt, index);
    case json::value_t::boolean:
      // SQLite has no boolean type, so true is read back later as the number 1.
      return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u));
      }
      // Above the int64 maximum only REAL can hold the magnitude, at the cost of the low digits.
      return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case json::value_t::number_float:
      return bind_number(stmt, index, value.get<double>());
    case json::value_t::string:
      return bind_text(stmt, index, value.get_ref<const std::string&>());
    case json::value_t::object: {
      auto it = value.find("$bytes");
      // Other keys beside a string `$bytes` are ignored. If `$bytes` is not a string, the whole
      // object is stored as JSON text.
      if (it != value.end() && it->is_string()) {
        // Text that is not strict Base64 stores an empty blob (never NULL).
        auto bytes = decode_base64(it->get_ref<const std::string&>());
        // The data pointer of an empty vector may be null, and sqlite3_bind_blob64 would bind NULL
        // for it.
        if (!bytes || bytes->empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
        return sqlite3_bind_blob64(stmt, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
      }
      return bind_text(stmt, index, compact(value));
    }
    default:  // arrays (and binary values, which JSON text never holds)
      return bind_text(stmt, index, compact(value));
  }
}

json column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(stmt, col);
      // JSON has no infinity, so a stored one reads back as null.
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return valid_utf8(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, col));
      auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      return json{{"$bytes", encode_base64(data, size)}};
    }
    default:
      return nullptr;
  }
}

json row_object(sqlite3_stmt* stmt) {
  json row = json::object();
  int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt, i)] = column_value(stmt, i);
  return row;
}

}  // namespace tovalune::ndb
