// Texts that leave the shell for a page: always valid UTF-8, and quoted so that no byte of a
// caller's text (a NUL, a quote) can cut or bend the message around it.
#pragma once

#include <string>
#include <string_view>

namespace tovalune::shell {

// `text` as a JSON string literal: in double quotes, with quotes, backslashes, NULs and other
// control characters escaped, and invalid UTF-8 replaced by U+FFFD.
std::string quoted(std::string_view text);

}  // namespace tovalune::shell
