// Tests of the zavevozu reader: lines, tokens, the network-type split, validity and server lookup.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "asf.h"
#include "asf/net/zavevozu.h"
#include "zavevozu_fixture.h"

namespace {

// Writes small server files through the ZavevozuFile fixture and checks what the reader makes of
// them. Entries pass from ASF_OpenHosts through repeated ASF_ReadHosts calls to ASF_CloseHosts,
// and are copied into plain strings so that whole lists can be compared and printed. Later tests
// take the same files further, to the validity check, the lookup by name or environment variable,
// and the sample file. Several of them change environment variables that decide which file or
// server is used, so the order of their steps matters.
struct Fields {
    std::string name, nettype, prefix, protocol, host, service, options;
    bool operator==(const Fields &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Fields &f)
{
    return os << '{' << f.name << '|' << f.nettype << '|' << f.prefix << '|' << f.protocol << '|' << f.host << '|'
              << f.service << '|' << f.options << '}';
}

// One SvrInfo is reused for each entry, so its texts are copied out before the next read. The open
// is checked with EXPECT because ASSERT cannot be used in a function that returns a value; a null
// reader then ends the loop at once, as ASF_ReadHosts answers it with -1.
std::vector<Fields> readAll(int *firstResult = nullptr)
{
    std::vector<Fields> out;
    asf_fbuf *r = ASF_OpenHosts(0);
    EXPECT_NE(r, nullptr);
    SvrInfo e;
    int rc;
    while ((rc = ASF_ReadHosts(r, &e)) == 0)
        out.push_back({e.name, e.nettype, e.prefix, e.protocol, e.host, e.service, e.options});
    if (firstResult != nullptr)
        *firstResult = out.empty() ? rc : 0;
    EXPECT_EQ(ASF_CloseHosts(r), 0);
    return out;
}

struct LineCase {
    const char *what;
    std::string content;
    std::vector<Fields> entries;
};

// Takes WithParamInterface rather than TestWithParam, since the fixture already derives from
// testing::Test and a second copy of that base would clash.
class ZavevozuLines : public ZavevozuFile, public testing::WithParamInterface<LineCase> {};

TEST_P(ZavevozuLines, ReadsEntries)
{
    write(GetParam().content);
    EXPECT_EQ(readAll(), GetParam().entries) << GetParam().what;
}

const std::string k200(200, 'n');
// The four leading fields and their blanks take 22 characters, and 1478 more make 1500. The cut at
// 1024 leaves 1002 characters of options, of which 256 are kept.
const std::string k1500 = "srv svtlitcp host svc " + std::string(1478, 'o');

// The last six characters of a network type are the protocol and up to eight before them the
// prefix: svdipcshm gives svd and ipcshm. Cutting to 16 comes first, so ABCDEFGHIJKLtlitcp becomes
// ABCDEFGHIJKLtlit and splits into CDEFGHIJ and KLtlit. A '#' inside the options is kept by the
// reader. The literal after \xff is a separate string because a hex escape would otherwise swallow
// the following b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZavevozuLines,
    testing::Values(
        LineCase{"only comments and blank lines", "# one\n\n   \n\t# two\n", {}},
        LineCase{"an empty file", "", {}},
        LineCase{"fields, leading blanks, options with blanks and #",
                 "  a svtlitcp h1 s1 k=0, b=2000  # note\nb\tsvdipcshm\th2\ts2\n",
                 {{"a", "svtlitcp", "sv", "tlitcp", "h1", "s1", "k=0, b=2000  # note"},
                  {"b", "svdipcshm", "svd", "ipcshm", "h2", "s2", ""}}},
        LineCase{"missing tokens stay empty; no newline at the end", "x fetlitcp",
                 {{"x", "fetlitcp", "fe", "tlitcp", "", "", ""}}},
        LineCase{"a 1500-character line keeps 1024 (options 256) and the next line reads normally", k1500 + "\nnext gwipcpip h s\n",
                 {{"srv", "svtlitcp", "sv", "tlitcp", "host", "svc", std::string(256, 'o')},
                  {"next", "gwipcpip", "gw", "ipcpip", "h", "s", ""}}},
        LineCase{"a long name is cut to 128", k200 + " svtlitcp h s\n",
                 {{std::string(128, 'n'), "svtlitcp", "sv", "tlitcp", "h", "s", ""}}},
        LineCase{"a network type of 16 drops its first two", "s ABCDEFGHIJtlitcp h s\n",
                 {{"s", "ABCDEFGHIJtlitcp", "CDEFGHIJ", "tlitcp", "h", "s", ""}}},
        LineCase{"a network type longer than 16 is cut to 16 before the split", "s ABCDEFGHIJKLtlitcp h s\n",
                 {{"s", "ABCDEFGHIJKLtlit", "CDEFGHIJ", "KLtlit", "h", "s", ""}}},
        LineCase{"a bare protocol gives no split", "s tlitcp h s\ng group - -\n",
                 {{"s", "tlitcp", "", "", "h", "s", ""}, {"g", "group", "", "", "-", "-", ""}}},
        LineCase{"a 0xFF byte ends the file", "a svtlitcp h s\n\xff" "b svtlitcp h s\n",
                 {{"a", "svtlitcp", "sv", "tlitcp", "h", "s", ""}}}));

// The 300 lines come to 9380 bytes, so a reader with a buffer of 8192 bytes or less has to refill
// it in the middle of a line.
TEST_F(ZavevozuFile, EntriesAcrossTheReadBufferBoundaryStayWhole)
{
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += "server" + std::to_string(i) + " svtlitcp host" + std::to_string(i) + " port\n";
    write(content);
    const auto entries = readAll();
    ASSERT_EQ(entries.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(entries[static_cast<size_t>(i)].name, "server" + std::to_string(i));
        EXPECT_EQ(entries[static_cast<size_t>(i)].host, "host" + std::to_string(i));
    }
}

TEST_F(ZavevozuFile, TokenReadersKeepTheirDocumentedLengths)
{
    write("  abcdef   gh\nij");
    asf_fbuf *r = asf_opfbuf(path.c_str(), "r", 0);
    ASSERT_NE(r, nullptr);
    char buf[8];
    // The result is the full token length, 6, even though only three characters fit; a caller can
    // detect a cut by comparing it with the size. The rest of the token is consumed, so the next
    // call starts at gh.
    EXPECT_EQ(asf_ftoken(r, buf, 4), 6);     // n - 1 characters kept
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(asf_ftoken(r, nullptr, 0), 2); // skipped
    EXPECT_EQ(asf_ftoken(r, buf, 8), 2);
    EXPECT_STREQ(buf, "ij");
    EXPECT_EQ(asf_ftoken(r, buf, 8), -1);
    EXPECT_EQ(asf_rwfbuf(r), 0);
    // Leading blanks are skipped and not counted: 6 + 3 + 2 = 11. Unlike asf_ftoken, the size here
    // leaves out the terminator, so the buffer needs n + 1 bytes.
    EXPECT_EQ(asf_fgetline(r, buf, 3), 11);  // n characters kept
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(asf_clfbuf(r), 0);
    EXPECT_EQ(asf_clfbuf(nullptr), 0);
    EXPECT_EQ(asf_opfbuf((dir + "/missing").c_str(), "r", 0), nullptr);
    EXPECT_EQ(asf_opfbuf((dir + "/missing").c_str(), "w", 0), nullptr);  // a reader creates nothing
    EXPECT_EQ(access((dir + "/missing").c_str(), F_OK), -1);

    const char *text = "  one two";
    const char *cursor = text;
    EXPECT_EQ(asf_stoken(&cursor, buf, 2), 3);
    EXPECT_STREQ(buf, "on");
    // The cursor passes the whole token, including the e that was cut off.
    EXPECT_STREQ(cursor, " two");
    EXPECT_EQ(asf_stoken(&cursor, buf, 7), 3);
    EXPECT_EQ(asf_stoken(&cursor, buf, 7), -1);
}

TEST_F(ZavevozuFile, ReaderRejectsBadArguments)
{
    SvrInfo e;
    EXPECT_EQ(ASF_ReadHosts(nullptr, &e), -1);
    write("a svtlitcp h s\n");
    asf_fbuf *r = ASF_OpenHosts(0);
    EXPECT_EQ(ASF_ReadHosts(r, nullptr), -1);
    EXPECT_EQ(ASF_CloseHosts(r), 0);
    EXPECT_EQ(ASF_CloseHosts(nullptr), 0);
}

TEST_F(ZavevozuFile, FileLiesUnderTheInstallationWithoutAnExplicitPath)
{
    // An explicit path would take precedence over the installation directory.
    unsetenv("TESSARANZAVEVOZU");
    ASSERT_EQ(system(("mkdir -p '" + dir + "/etc'").c_str()), 0);
    path = dir + "/etc/zavevozu";
    write("here svtlitcp h s\n");
    const char *old = getenv("RIRAVAROVIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("RIRAVAROVIR", dir.c_str(), 1);   // no trailing '/'
    const auto entries = readAll();
    // Put back before the assertions, as a failing ASSERT leaves the test at once.
    setenv("RIRAVAROVIR", saved.c_str(), 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "here");
}

struct ValidityCase {
    const char *line;
    int expected;
};

class ZavevozuValidity : public ZavevozuFile, public testing::WithParamInterface<ValidityCase> {};

TEST_P(ZavevozuValidity, ChecksEntry)
{
    write(std::string(GetParam().line) + "\n");
    asf_fbuf *r = ASF_OpenHosts(0);
    SvrInfo e;
    ASSERT_EQ(ASF_ReadHosts(r, &e), 0);
    EXPECT_EQ(ASF_ChkSvrInfo(&e), GetParam().expected) << GetParam().line;
    ASF_CloseHosts(r);
}

// The protocol must suit the prefix: applu6 passes with gwx and dr but not with fe or sv. A bare
// tlitcp has no prefix and fails, yet a '-' as host or service makes even that or an unknown
// prefix acceptable. A missing service is not the same as '-' and is refused.
INSTANTIATE_TEST_SUITE_P(Cases, ZavevozuValidity,
                         testing::Values(ValidityCase{"s fetlitcp h p", 0},
                                         ValidityCase{"s svtlitcp h p", 0},
                                         ValidityCase{"s svdipcshm h p", 0},
                                         ValidityCase{"s drstlitcp h p", 0},
                                         ValidityCase{"s gwxapplu6 h p", 0},
                                         ValidityCase{"s drapplu6 h p", 0},
                                         ValidityCase{"s feapplu6 h p", -1},
                                         ValidityCase{"s svapplu6 h p", -1},
                                         ValidityCase{"s zztlitcp h p", -1},
                                         ValidityCase{"s tlitcp h p", -1},
                                         ValidityCase{"s tlitcp - p", 0},
                                         ValidityCase{"s zztlitcp h -", 0},
                                         ValidityCase{"g group - -", 0},
                                         ValidityCase{"s svtlitcp h", -1}));

TEST_F(ZavevozuFile, FindsAServerByNameOrFromTheEnvironment)
{
    write("# servers\nbad zztlitcp h p\ngood svtlitcp host port k=1\n");
    SvrInfo e;
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "good", &e), 0);
    EXPECT_STREQ(e.host, "host");
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "bad", &e), ASF_E_BADENTRY);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "none", &e), ASF_E_NOSERVER);
    EXPECT_STREQ(e.name, "");
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, nullptr, &e), ASF_E_NOSERVERNAME);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "good", nullptr), -1);

    setenv("TESSARANSERVER", "good", 1);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "", &e), 0);
    setenv("TESSARANSERVER", "none", 1);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, nullptr, &e), ASF_E_ENVSERVER);
    // One character more than the 128 a name can hold.
    setenv("TESSARANSERVER", std::string(129, 's').c_str(), 1);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, nullptr, &e), ASF_E_SERVERLEN);

    // A given reader is rewound first.
    asf_fbuf *r = ASF_OpenHosts(0);
    EXPECT_EQ(ASF_GetSvrInfo(r, "good", &e), 0);
    // good is the last line, so a second search from the current position would find nothing.
    EXPECT_EQ(ASF_GetSvrInfo(r, "good", &e), 0);
    ASF_CloseHosts(r);

    setenv("TESSARANZAVEVOZU", (dir + "/missing").c_str(), 1);
    EXPECT_EQ(ASF_GetSvrInfo(nullptr, "good", &e), ASF_E_NOHOSTSFILE);
}

}  // namespace

namespace {

// The sample file shipped in the installation: its own entries and its commented examples are valid.
TEST_F(ZavevozuFile, SampleFileAndItsExamplesAreValid)
{
    const char *source = getenv("TSN_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "TSN_SOURCE_DIR not set";
    const std::string sample = std::string(source) + "/data/zavevozu";
    std::ifstream in(sample);
    ASSERT_TRUE(in.good());
    std::string line, examples, all;
    while (std::getline(in, line)) {
        all += line + "\n";
        // Dropping the two characters "# " turns a commented example into a live entry.
        if (line.rfind("# db", 0) == 0)
            examples += line.substr(2) + "\n";
    }
    for (const std::string &content : {all, examples}) {
        write(content);
        asf_fbuf *r = ASF_OpenHosts(0);
        SvrInfo e;
        while (ASF_ReadHosts(r, &e) == 0) {
            EXPECT_EQ(ASF_ChkSvrInfo(&e), 0) << e.name;
            SqlhOptions o;
            EXPECT_EQ(ASF_ParseSqlhOptions(&e, &o), 0) << e.name;
            ASF_FreeSqlhOptions(&o);
        }
        ASF_CloseHosts(r);
    }
    // Without this, a sample with no matching lines would pass the loop above unnoticed.
    EXPECT_FALSE(examples.empty());
    write(examples);
    SvrInfo group;
    ASSERT_EQ(ASF_GetSvrInfo(nullptr, "dbgroup", &group), 0);
    SvrGroup members{};
    ASSERT_EQ(ASF_GetSvrGroup(nullptr, "dbgroup", &group, &members), 0);
    EXPECT_EQ(members.count, 2);
    ASF_FreeSvrGroup(&members);
}

}  // namespace
