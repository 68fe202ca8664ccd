#pragma once
#include <filesystem>
#include <string>

namespace tovalune::server {

// Creates the folder (and its parents) readable by the owner only (0700); an existing
// folder is narrowed to 0700. Throws std::filesystem::filesystem_error.
void make_private_folder(const std::filesystem::path& folder);

// Writes the bytes to a new or emptied file created 0600 from the start, so no other user
// can read it even for a moment. Throws std::runtime_error.
void write_private_file(const std::filesystem::path& file, const std::string& bytes);

// Appends the bytes to a file created 0600 when missing. Throws std::runtime_error.
void append_private_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tovalune::server
