// Tests of the options field of a zavevozu entry: its item grammar and every option letter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asf.h"
#include "asf/net/zavevozu.h"

namespace {

// Checks how the options text of a server entry becomes a SqlhOptions. Each table case builds a
// zeroed entry, parses it into a structure filled with junk bytes and compares the fields with the
// expected ones; a refused text must give ASF_E_BADOPTIONS and null pointers. Two further tests
// call the item splitter and the digit reader directly.
SvrInfo entryWith(const char *protocol, const std::string &options)
{
    SvrInfo e{};
    std::strcpy(e.name, "srv");
    std::strcpy(e.protocol, protocol);
    std::strncpy(e.options, options.c_str(), SVR_OPTIONS_LEN);
    return e;
}

// The initialisers are what an empty options text yields, so a case names only the fields its
// options change. Brace initialisation follows member order, so protocol, options and result must
// stay first.
struct OptionCase {
    const char *protocol;
    const char *options;
    int result;
    // Expected fields when the result is 0.
    uint8_t security = 3;
    uint8_t lookup = 1;
    uint32_t keepalive = 1;
    int bufsize = 0;
    uint8_t multiplex = 0;
    const char *group = "";
    const char *endgroup = "";
    uint8_t randstart = 0;
    uint32_t ident = 0;
    const char *csm = nullptr;
    const char *pamserv = nullptr;
    int pamauth = 0;
};

std::ostream &operator<<(std::ostream &os, const OptionCase &c)
{
    return os << c.protocol << " \"" << c.options << '"';
}

class SqlhOptionsParse : public testing::TestWithParam<OptionCase> {};

TEST_P(SqlhOptionsParse, SetsFieldsOrRefuses)
{
    const OptionCase &c = GetParam();
    const SvrInfo e = entryWith(c.protocol, c.options);
    SqlhOptions o;
    // Junk bytes expose a field the parser leaves unset; zeroes would hide a missing bufsize or a
    // csm never set to null.
    std::memset(&o, 0xAB, sizeof o);
    ASSERT_EQ(ASF_ParseSqlhOptions(&e, &o), c.result);
    // A refusal has to leave both pointers null, because this path returns without calling
    // ASF_FreeSqlhOptions.
    if (c.result != 0) {
        EXPECT_EQ(o.csm, nullptr);
        EXPECT_EQ(o.pam_serv, nullptr);
        return;
    }
    EXPECT_EQ(o.security, c.security);
    EXPECT_EQ(o.lookup, c.lookup);
    EXPECT_EQ(o.keepalive, c.keepalive);
    EXPECT_EQ(o.bufsize, c.bufsize);
    EXPECT_EQ(o.multiplex, c.multiplex);
    EXPECT_STREQ(o.group, c.group);
    EXPECT_STREQ(o.endgroup, c.endgroup);
    EXPECT_EQ(o.randstart, c.randstart);
    EXPECT_EQ(o.ident, c.ident);
    if (c.csm == nullptr)
        EXPECT_EQ(o.csm, nullptr);
    else
        EXPECT_STREQ(o.csm, c.csm);
    if (c.pamserv == nullptr)
        EXPECT_EQ(o.pam_serv, nullptr);
    else
        EXPECT_STREQ(o.pam_serv, c.pamserv);
    EXPECT_EQ(o.pamauth, c.pamauth);
    ASF_FreeSqlhOptions(&o);
}

constexpr int kBad = ASF_E_BADOPTIONS;

OptionCase ok(const char *protocol, const char *options)
{
    return {protocol, options, 0};
}

// Changes its own copy of the case by member name. Without it b=100 would need the earlier members
// spelled out: {"tlitcp", "b=100", 0, 3, 1, 1, 140}.
OptionCase with(OptionCase c, void (*set)(OptionCase &))
{
    set(c);
    return c;
}

// b=100 is raised to 140, and 32768 is the largest size accepted. s=4 gives security 7 and s=6
// gives 8, while 0 to 3 stay as they are. s=4 and both PAM keys are accepted only together, in
// either order. The outer parentheses of a value are stripped, the first of two csm items wins,
// and '#' ends the text, so k=0#,s=0 keeps security 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlhOptionsParse,
    testing::Values(
        ok("tlitcp", ""),
        ok("tlitcp", "   ,, "),
        ok("tlitcp", "# only a comment"),
        with(ok("tlitcp", "b=100"), [](OptionCase &c) { c.bufsize = 140; }),
        with(ok("tlitcp", "b=32768"), [](OptionCase &c) { c.bufsize = 32768; }),
        OptionCase{"tlitcp", "b=32769", kBad},
        OptionCase{"tlitcp", "b=0", kBad},
        OptionCase{"tlitcp", "b=x", kBad},
        ok("ipcshm", "b=100000"),                       // ignored off tcp
        with(ok("tlitcp", "c=1"), [](OptionCase &c) { c.randstart = 1; }),
        ok("tlitcp", "c=0"),
        OptionCase{"tlitcp", "c=2", kBad},
        with(ok("tlitcp", "e=last,g=grp"), [](OptionCase &c) { c.endgroup = "last"; c.group = "grp"; }),
        with(ok("tlitcp", "i=2147483647"), [](OptionCase &c) { c.ident = 2147483647; }),
        OptionCase{"tlitcp", "i=2147483648", kBad},
        OptionCase{"tlitcp", "i=-1", kBad},
        with(ok("tlitcp", "k=0  # keep-alive off"), [](OptionCase &c) { c.keepalive = 0; }),
        OptionCase{"tlitcp", "k=2", kBad},
        with(ok("tlitcp", "m=257"), [](OptionCase &c) { c.multiplex = 1; }),
        OptionCase{"tlitcp", "m=one", kBad},
        with(ok("tlitcp", "r=0"), [](OptionCase &c) { c.lookup = 0; }),
        OptionCase{"tlitcp", "r=5", kBad},
        with(ok("tlitcp", "s=0"), [](OptionCase &c) { c.security = 0; }),
        with(ok("tlitcp", "s=1"), [](OptionCase &c) { c.security = 1; }),
        with(ok("tlitcp", "s=2"), [](OptionCase &c) { c.security = 2; }),
        ok("tlitcp", "s=3"),
        with(ok("tlitcp", "s=6"), [](OptionCase &c) { c.security = 8; }),
        OptionCase{"tlitcp", "s=5", kBad},
        OptionCase{"tlitcp", "s=x", kBad},
        OptionCase{"tlitcp", "s=4", kBad},                              // PAM without its keys
        OptionCase{"tlitcp", "s=4,pam_serv=svc", kBad},
        OptionCase{"tlitcp", "pamauth=password", kBad},                 // PAM keys without s=4
        OptionCase{"tlitcp", "pam_serv=svc", kBad},
        OptionCase{"tlitcp", "s=4,pam_serv=svc,pamauth=other", kBad},
        with(ok("tlitcp", "s=4 pam_serv=(svc) pamauth=(challenge)"),
             [](OptionCase &c) { c.security = 7; c.pamserv = "svc"; c.pamauth = 2; }),
        with(ok("tlitcp", "pamauth=password,s=4,pam_serv=login"),
             [](OptionCase &c) { c.security = 7; c.pamserv = "login"; c.pamauth = 1; }),
        with(ok("tlitcp", "csm=(SPWDCSM=(a=b, c), x)"), [](OptionCase &c) { c.csm = "SPWDCSM=(a=b, c), x"; }),
        with(ok("tlitcp", "csm=first csm=second"), [](OptionCase &c) { c.csm = "first"; }),
        ok("tlitcp", "z=anything,other=x"),                           // unknown keys are ignored
        OptionCase{"tlitcp", "k", kBad},                               // no '='
        OptionCase{"tlitcp", "k=", kBad},                              // nothing after '='
        OptionCase{"tlitcp", "k=#1", kBad},                            // cut by '#' to nothing
        with(ok("tlitcp", "k=0#,s=0"), [](OptionCase &c) { c.keepalive = 0; })));

// The text is a writable array because the items are cut inside it. Commas and blanks within
// parentheses do not separate, so b keeps its nested value, here with the parentheses still on.
TEST(ParmsList, SplitsItemsInPlace)
{
    char text[] = " a=1,b=(x y, (z)) ,c=3 # d=4";
    char *keys[4] = {};
    char *values[4] = {};
    ASSERT_EQ(ASF_parmslist_parse(4, keys, values, text), 3);
    EXPECT_STREQ(keys[1], "b");
    EXPECT_STREQ(values[1], "(x y, (z))");
    EXPECT_STREQ(values[2], "3");

    char more[] = "a=1 b=2 c=3 d";
    EXPECT_EQ(ASF_parmslist_parse(2, keys, values, more), 2);   // items past the maximum are ignored
    char empty[] = "";
    EXPECT_EQ(ASF_parmslist_parse(4, keys, values, empty), 0);
    EXPECT_EQ(ASF_parmslist_parse(4, nullptr, values, empty), -1);
}

// Signs are refused, so -1 cannot be mistaken for a number. The eleven characters of 00000000001
// are refused although their value is 1: length counts as well as value.
TEST(ParmsList, NumbersAreDigitsUpToTheLargestInt)
{
    EXPECT_EQ(asf_atoposi(""), 0);
    EXPECT_EQ(asf_atoposi("0042"), 42);
    EXPECT_EQ(asf_atoposi("2147483647"), 2147483647);
    EXPECT_EQ(asf_atoposi("2147483648"), -1);
    EXPECT_EQ(asf_atoposi("00000000001"), -1);
    EXPECT_EQ(asf_atoposi("+1"), -1);
    EXPECT_EQ(asf_atoposi(nullptr), -1);
}

}  // namespace
