/*
 * Checks a password against a fixed list held in the program, with no file or network access. Only
 * the password is put in lower case, so an entry added to the list must be in lower case already
 * or it can never match.
 */
#include "accounts/common_passwords.h"

#include <algorithm>
#include <array>
#include <string>

namespace tovalune::server::accounts {

namespace {
// Passwords of ten or more characters that top the published lists of leaked passwords
// (shorter ones are already refused by the length rule).
constexpr std::array<std::string_view, 80> kCommon = {
    "1234567890",   "12345678910",    "123456789a",  "1234567890a",  "0123456789",
    "1q2w3e4r5t",   "1q2w3e4r5t6y",   "qwertyuiop",  "qwertyuiop1",  "1qaz2wsx3edc",
    "zaq12wsxcde3", "password1",      "password12",  "password123",  "password1234",
    "passw0rd123",  "iloveyou12",     "iloveyou123", "qwerty1234",   "qwerty12345",
    "qwerty123456", "asdfghjkl1",     "asdfghjkl;",  "1111111111",   "0000000000",
    "1212121212",   "9876543210",     "987654321a",  "abc1234567",   "abcd123456",
    "abcdefghij",   "123qweasdzxc",   "q1w2e3r4t5",  "q1w2e3r4t5y6", "letmein123",
    "welcome123",   "welcome1234",    "football123", "baseball123",  "monkey1234",
    "dragon1234",   "sunshine123",    "princess123", "superman123",  "batman1234",
    "starwars123",  "trustno1234",    "master1234",  "whatever123",  "computer123",
    "michael123",   "jennifer123",    "charlie123",  "liverpool1",   "chelsea123",
    "arsenal123",   "pokemon123",     "minecraft1",  "minecraft123", "flamengo123",
    "corinthians",  "palmeiras1",     "saopaulo123", "brasil1234",   "brasil2014",
    "senha12345",   "senha123456",    "mudar12345",  "mudar123456",  "administrator",
    "admin12345",   "admin123456",    "changeme123", "p@ssw0rd123",  "passwordpassword",
    "qazwsxedcrfv", "1q2w3e4r5t6y7u", "aaaaaaaaaa",  "tovalune123",  "tovalune1234",
};
}  // namespace

// Only whole passwords match: "Password123" becomes "password123" and is found, while
// "password1235" is not, although it begins with a listed one.
bool is_common_password(std::string_view password) {
  std::string lower(password);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII text would be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A linear scan will do for a list this short, and its entries may stand in any order.
  return std::find(kCommon.begin(), kCommon.end(), lower) != kCommon.end();
}

}  // namespace tovalune::server::accounts
