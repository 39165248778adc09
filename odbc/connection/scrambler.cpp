// The password scrambler: "TSN1:" and the hexadecimal digits of the password's bytes, each combined
// with a key stream drawn from the user name.
#include "odbc/connection/scrambler.h"

#include <cstdint>
#include <string.h>

namespace odbc {
namespace {

constexpr std::string_view kStoredPrefix = "TSN1:";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// A key stream seeded by the user name (FNV-1a, then xorshift).
class KeyStream {
public:
    explicit KeyStream(std::string_view user)
    {
        for (char c : user)
            state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    unsigned char next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<unsigned char>(state_ >> 24);
    }

private:
    uint64_t state_ = 0xCBF29CE484222325ULL;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The password a stored form holds; false when text is no stored form.
bool unscramble(std::string_view text, std::string_view user, std::string &out)
{
    if (!text.starts_with(kStoredPrefix))
        return false;
    std::string_view digits = text.substr(kStoredPrefix.size());
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    KeyStream key(user);
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexValue(digits[i]);
        int low = hexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            secureWipe(out);
            return false;
        }
        out += static_cast<char>((high << 4 | low) ^ key.next());
    }
    return true;
}

}  // namespace

std::string scramblePassword(std::string_view password, std::string_view user, ScrambleMode mode)
{
    if (mode == kScrambleToKept) {
        std::string plain;
        if (unscramble(password, user, plain))
            return plain;
        return std::string(password);
    }
    KeyStream key(user);
    std::string stored(kStoredPrefix);
    for (char c : password) {
        unsigned char b = static_cast<unsigned char>(c) ^ key.next();
        stored += kHexDigits[b >> 4];
        stored += kHexDigits[b & 0xF];
    }
    return stored;
}

void secureWipe(std::string &secret)
{
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace odbc
