#pragma once
#include <memory>
#include <string>

#include "store/database.h"

namespace tovalune::server::accounts {

using store::Database;
using store::DatabaseError;
using store::Row;
using store::Value;

// Opens the platform's store (see store::connect for `where`) and brings its schema up to
// date.
std::unique_ptr<Database> open_database(const std::string& where);

// The schema's version after open_database().
int schema_version(Database& db);

}  // namespace tovalune::server::accounts
