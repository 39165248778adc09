// svrinfo_options.cpp - the options field of a zavevozu entry: its items and the parsed SqlhOptions.
//
// The field is a list of key=value items separated by white space or commas; a '#' ends it, and
// parentheses keep blanks, commas and nested parentheses inside one item. One-letter keys set the
// security, lookup, keep-alive, buffer, multiplexing, group and identifier settings; csm, pam_serv and
// pamauth carry texts.

#include <array>
#include <cstring>
#include <string_view>

#include "asf/net/zavevozu.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"

namespace {

// Turns the options text of an entry into a SqlhOptions record. parmslist_parse cuts a private
// copy of the text in place into key and value pointers, and ParseSqlhOptions applies the pairs in
// text order onto preset defaults. The first refused item ends the work, and a last check ties the
// PAM settings together. The csm and pam_serv texts are heap copies: after success the caller
// releases them with ASF_FreeSqlhOptions, after a failed item they are already released.
constexpr int kMaxItems = 32;
constexpr int32_t kMemClass = 1;

bool isWhite(unsigned char b)
{
    // The table is read one slot past the byte's code. The unsigned parameter matters: a byte
    // above 127 taken as a signed char would give a negative index.
    return (_qzctype[static_cast<int>(b) + 1] & QZ_SPACE) != 0;
}

bool isSeparator(char c)
{
    return c == ',' || isWhite(static_cast<unsigned char>(c));
}

// A value with one leading '(' and one trailing ')' removed.
std::string_view unparenthesised(std::string_view value)
{
    // Each end is tested on its own and loses at most one parenthesis: "((a))" becomes "(a)" and
    // "(a" becomes "a".
    if (value.starts_with('('))
        value.remove_prefix(1);
    if (value.ends_with(')'))
        value.remove_suffix(1);
    return value;
}

char *heapCopy(std::string_view text)
{
    auto *copy = static_cast<char *>(meAlloc(kMemClass, text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

void copyName(char (&field)[SVR_NAME_LEN + 1], std::string_view value)
{
    const size_t n = value.size() < SVR_NAME_LEN ? value.size() : SVR_NAME_LEN;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

bool protocolIsTcp(const char *protocol)
{
    return std::string_view(protocol).ends_with("tcp");
}

enum class Outcome { Ok, Invalid, NoMemory };

// Applies a one-letter item.
Outcome applyLetter(char key, const char *value, const SvrInfo &entry, SqlhOptions &opt)
{
    // Converted before the key is looked at; for e and g, whose values are names, the result is
    // unused. A value that is no number arrives as -1, which the numeric keys refuse.
    const int number = asf_atoposi(value);
    switch (key) {
    case 'b':
        // On other protocols the item is skipped before its range is tested, so even b=0 passes
        // there.
        if (!protocolIsTcp(entry.protocol))
            return Outcome::Ok;
        if (number < 1 || number > 32768)
            return Outcome::Invalid;
        // Small sizes are raised, not refused: b=100 gives 140, b=4096 stays.
        opt.bufsize = number < 140 ? 140 : number;
        return Outcome::Ok;
    case 'c':
        if (number != 0 && number != 1)
            return Outcome::Invalid;
        if (number == 1)
            opt.randstart |= 0x1;
        return Outcome::Ok;
    case 'e':
        copyName(opt.endgroup, value);
        return Outcome::Ok;
    case 'g':
        copyName(opt.group, value);
        return Outcome::Ok;
    case 'i':
        if (number < 0)
            return Outcome::Invalid;
        opt.ident = static_cast<uint32_t>(number);
        return Outcome::Ok;
    case 'k':
        if (number != 0 && number != 1)
            return Outcome::Invalid;
        if (number == 0)
            opt.keepalive &= ~0x1u;
        return Outcome::Ok;
    case 'm':
        if (number < 0)
            return Outcome::Invalid;
        opt.multiplex = static_cast<uint8_t>(number & 0xFF);
        return Outcome::Ok;
    case 'r':
        if (number != 0 && number != 1)
            return Outcome::Invalid;
        if (number == 0)
            opt.lookup &= static_cast<uint8_t>(~0x1);
        return Outcome::Ok;
    case 's':
        // Both host bits are preset, so 0 to 3 only clear what is not wanted. 4 adds PAM to the
        // mask, while 6 replaces the whole mask, dropping a PAM bit set by an earlier item; 5 is
        // refused.
        switch (number) {
        case 0: opt.security &= static_cast<uint8_t>(~(SQLH_SEC_HOSTSEQUIV | SQLH_SEC_RHOSTS)); return Outcome::Ok;
        case 1: opt.security &= static_cast<uint8_t>(~SQLH_SEC_RHOSTS); return Outcome::Ok;
        case 2: opt.security &= static_cast<uint8_t>(~SQLH_SEC_HOSTSEQUIV); return Outcome::Ok;
        case 3: return Outcome::Ok;
        case 4: opt.security |= SQLH_SEC_PAM; return Outcome::Ok;
        case 6: opt.security = SQLH_SEC_REPLONLY; return Outcome::Ok;
        default: return Outcome::Invalid;
        }
    default:
        return Outcome::Ok;   // other one-letter keys are ignored
    }
}

// Applies a longer key; each known one counts only at its first occurrence.
Outcome applyWord(std::string_view key, const char *value, SqlhOptions &opt, bool &pamauthSeen)
{
    if (key == "csm" || key == "pam_serv") {
        char *&field = key == "csm" ? opt.csm : opt.pam_serv;
        // A filled pointer marks the key as seen. Even "()" counts, as its empty copy is still an
        // allocated string.
        if (field != nullptr)
            return Outcome::Ok;
        field = heapCopy(unparenthesised(value));
        return field != nullptr ? Outcome::Ok : Outcome::NoMemory;
    }
    if (key == "pamauth") {
        if (pamauthSeen)
            return Outcome::Ok;
        pamauthSeen = true;
        const std::string_view v = unparenthesised(value);
        if (v == "password")
            opt.pamauth = 1;
        else if (v == "challenge")
            opt.pamauth = 2;
        else
            return Outcome::Invalid;
    }
    return Outcome::Ok;
}

}  // namespace

extern "C" int asf_atoposi(const char *text)
{
    if (text == nullptr)
        return -1;
    const std::string_view s(text);
    if (s.size() > 10)
        return -1;
    for (char c : s)
        if (c < '0' || c > '9')
            return -1;
    // Strings of equal length compare like numbers, so the limit is tested without overflowing an
    // int: "2147483647" passes, "2147483648" is refused.
    if (s.size() == 10 && s > "2147483647")
        return -1;
    int value = 0;
    for (char c : s)
        value = value * 10 + (c - '0');
    return value;
}

// Returns the number of items, or -1. The keys and values point into `text`, which must be
// writable and outlive them.
extern "C" int parmslist_parse(int max, char **keys, char **values, char *text)
{
    if (keys == nullptr || values == nullptr || text == nullptr || max < 0)
        return -1;
    int count = 0;
    char *s = text;
    for (;;) {
        while (*s != '\0' && isSeparator(*s))
            ++s;
        if (*s == '#')
            *s = '\0';
        // Items beyond `max` are left unread without an error.
        if (*s == '\0' || count == max)
            break;

        char *start = s;
        int depth = 0;
        bool commentFollows = false;
        for (; *s != '\0'; ++s) {
            // Tested before the depth, so a '#' ends the list even inside parentheses.
            if (*s == '#') {
                commentFollows = true;
                break;
            }
            // In "csm=(a, b) g=x" the comma and blank inside the parentheses do not split; the
            // values are "(a, b)" and "x".
            if (depth == 0 && isSeparator(*s))
                break;
            if (*s == '(')
                ++depth;
            else if (*s == ')' && depth > 0)
                --depth;
        }
        // Noted before the terminator overwrites the character; stepping past a real end of text
        // would read outside the string.
        const bool atEnd = *s == '\0';
        *s = '\0';
        // The first '=' splits, so a value may contain more of them. One item without a value
        // fails the whole list.
        char *eq = std::strchr(start, '=');
        if (eq == nullptr || eq[1] == '\0')
            return -1;
        *eq = '\0';
        keys[count] = start;
        values[count] = eq + 1;
        ++count;
        if (atEnd || commentFollows)
            break;
        ++s;
    }
    return count;
}

extern "C" int ASF_parmslist_parse(int max, char **keys, char **values, char *text)
{
    return parmslist_parse(max, keys, values, text);
}

extern "C" void ASF_FreeSqlhOptions(SqlhOptions *options)
{
    if (options == nullptr)
        return;
    if (options->csm != nullptr)
        meFree(kMemClass, options->csm);
    if (options->pam_serv != nullptr)
        meFree(kMemClass, options->pam_serv);
    options->csm = nullptr;
    options->pam_serv = nullptr;
}

extern "C" int ParseSqlhOptions(const SvrInfo *entry, SqlhOptions *options)
{
    if (entry == nullptr || options == nullptr)
        return -1;
    // The parser writes into its text and the entry is const, hence the copy; the added terminator
    // covers a field filled to its last byte.
    char text[SVR_OPTIONS_LEN + 1];
    std::memcpy(text, entry->options, SVR_OPTIONS_LEN);
    text[SVR_OPTIONS_LEN] = '\0';

    // Overwrites the pointers without freeing them: a record that still holds texts of an earlier
    // parse must go through ASF_FreeSqlhOptions first.
    std::memset(options, 0, sizeof *options);
    options->security = SQLH_SEC_HOSTSEQUIV | SQLH_SEC_RHOSTS;
    options->lookup = 0x1;
    options->keepalive = 0x1;
    if (text[0] == '\0')
        return 0;

    std::array<char *, kMaxItems> keys{};
    std::array<char *, kMaxItems> values{};
    const int count = parmslist_parse(kMaxItems, keys.data(), values.data(), text);
    if (count < 0)
        return ASF_E_BADOPTIONS;

    bool pamauthSeen = false;
    Outcome outcome = Outcome::Ok;
    for (int i = 0; i < count && outcome == Outcome::Ok; ++i) {
        const std::string_view key(keys[static_cast<size_t>(i)]);
        outcome = key.size() == 1 ? applyLetter(key[0], values[static_cast<size_t>(i)], *entry, *options)
                                  : applyWord(key, values[static_cast<size_t>(i)], *options, pamauthSeen);
    }
    if (outcome == Outcome::Ok) {
        const bool pam = (options->security & SQLH_SEC_PAM) != 0;
        const bool service = options->pam_serv != nullptr;
        const bool auth = options->pamauth != 0;
        // PAM needs all three parts or none: s=4 with pam_serv and pamauth passes, s=4 alone or
        // pam_serv alone is refused. The test waits for the end of the loop because the items may
        // come in any order.
        if (!(pam && service && auth) && !(!pam && !service && !auth))
            outcome = Outcome::Invalid;
    }
    if (outcome == Outcome::Ok)
        return 0;
    ASF_FreeSqlhOptions(options);
    return outcome == Outcome::NoMemory ? ASF_E_NOMEM : ASF_E_BADOPTIONS;
}

extern "C" int ASF_ParseSqlhOptions(const SvrInfo *entry, SqlhOptions *options)
{
    return ParseSqlhOptions(entry, options);
}
