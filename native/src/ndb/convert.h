// Values between JSON and SQLite: parameters bound by position, result columns read as JSON.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>

namespace tovalune::ndb {

// Binds one JSON value at `index` (counted from 1); returns SQLite's result code.
int bind_value(sqlite3_stmt* stmt, int index, const nlohmann::json& value);

// The JSON value of result column `col` of the current row.
nlohmann::json column_value(sqlite3_stmt* stmt, int col);

// The row object of the current row: later columns of the same name replace earlier ones.
nlohmann::json row_object(sqlite3_stmt* stmt);

}  // namespace tovalune::ndb
