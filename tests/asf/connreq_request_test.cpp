// The connection request: its binary and ASCII forms byte for byte, their decoding back to the same
// records on the listening side, the choice between the forms, and the request words.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "connreq_fixture.h"
#include "errnums.h"

namespace {

// Returns exactly len bytes rather than a C string, because the binary form holds zero bytes and
// the ASCII form ends with a NUL that counts. A failed build is reported with EXPECT, so the
// caller still gets a string and goes on; tests that want a failure call ascBuildRequest
// themselves. A caller that passes st can read the status afterwards, otherwise a local one is
// used.
std::string buildRequest(SampleRequest &s, int32_t form, svcexec *st = nullptr)
{
    svcexec local = freshStatus();
    std::array<char, ASC_REQBUF_SIZE> buf{};
    int32_t len = 0;
    const int32_t rc = ascBuildRequest(st ? st : &local, form, buf.data(), static_cast<int32_t>(buf.size()), &len, -1,
                                       &s.bp, &s.kind, &s.evl, &s.pinfo);
    EXPECT_EQ(rc, 0) << (st ? st : &local)->asfcode;
    return std::string(buf.data(), static_cast<size_t>(len));
}

// What a listener learns from either form of the sample request.
void expectSampleDecoded(const Decoded &d)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The pointer must be
    // known to be non-null here because the lines below read through it; d.request() is guarded
    // the same way further down.
    ASSERT_NE(d.msg.bparms, nullptr);
    EXPECT_STREQ(d.msg.bparms->progname, "vadidez");
    EXPECT_EQ(textOr(d.msg.bparms->version), "9.28");
    EXPECT_EQ(textOr(d.msg.bparms->family), "sqli");
    EXPECT_EQ(d.msg.bparms->protolevel, 316);
    EXPECT_EQ(d.msg.bparms->auth.kind, 1);
    EXPECT_EQ(textOr(d.msg.bparms->auth.user), "anna");
    EXPECT_EQ(textOr(d.msg.bparms->auth.password), "s3cret");
    // prefix and protocol are compared over a given number of bytes, 2 and 6, so the check does
    // not rely on a NUL after them and says nothing about the bytes behind.
    EXPECT_EQ(std::string(d.msg.bparms->prefix, 2), "ol");
    EXPECT_EQ(std::string(d.msg.bparms->protocol, 6), "tlitcp");
    EXPECT_EQ(d.msg.bparms->preslevel, 61);
    EXPECT_EQ(d.msg.bparms->lastword, 1);
    // The level is held twice, in the message and in its service block. They agree for the sample,
    // but they can differ: an ASCII request without the encoded block leaves 0 here and a default
    // in the block.
    EXPECT_EQ(d.msg.preslevel, 61);
    ASSERT_NE(d.request(), nullptr);
    EXPECT_EQ(d.request()->kind, static_cast<uint32_t>(ASC_REQ_CONNECT));
    EXPECT_EQ(d.request()->flags, 3);
    EXPECT_EQ(textOr(d.request()->server), "srv1");
    EXPECT_EQ(textOr(d.request()->database), "stores");
    // The environment arrives as NAME=value lines, each closed by a newline. TESSARANSERVER, which
    // the sample also sets, must not show up among them.
    EXPECT_EQ(d.environment(), "DBDATE=Y4MD-\nCLIENT_LOCALE=en_us.8859-1\n");
    EXPECT_EQ(d.msg.fmt.fltfmt, ASC_FMT_IEEEM);
    EXPECT_EQ(d.pinfo.pid, 4242);
    EXPECT_EQ(d.pinfo.tid, 0);
    EXPECT_EQ(textOr(d.pinfo.host), "hostA");
    // A process without a terminal has to come back as a null pointer and not as an empty text.
    EXPECT_EQ(d.pinfo.tty, nullptr);
    EXPECT_EQ(textOr(d.pinfo.cwd), "/home/anna");
    // The ids are only what the peer claims: the authenticated identity stays unknown.
    EXPECT_EQ(d.pinfo.uid, 1000);
    EXPECT_EQ(d.pinfo.gid, 100);
    EXPECT_EQ(d.pinfo.authuid, -1);
    EXPECT_EQ(d.pinfo.authgid, -1);
    EXPECT_EQ(d.pinfo.authname, nullptr);
}

TEST(ConnectRequest, BinaryFormIsByteExact)
{
    SampleRequest s;
    // Both sides go through toHex so that a mismatch prints as readable digits. The expected text
    // is first taken through fromHex, which drops its spacing and leaves only the bytes to
    // compare.
    EXPECT_EQ(toHex(buildRequest(s, ASC_FORM_BINARY)), toHex(fromHex(kSampleBinaryHex)));
}

TEST(ConnectRequest, AsciiFormIsByteExactAndEndsWithItsNul)
{
    SampleRequest s;
    // sizeof counts the closing NUL of the sample array, so the built request must include that
    // NUL in its length. Building the expected string from the bare pointer would stop before it
    // and the comparison would fail.
    EXPECT_EQ(buildRequest(s, ASC_FORM_TEXT), std::string(kSampleAsciiText, sizeof kSampleAsciiText));
}

TEST(ConnectRequest, BothFormsDecodeToTheSameRecords)
{
    for (int32_t form : {ASC_FORM_BINARY, ASC_FORM_TEXT}) {
        SCOPED_TRACE(form);
        SampleRequest s;
        const std::string wire = buildRequest(s, form);
        svcexec st = freshStatus();
        Decoded d;
        ASSERT_EQ(ascDecodeRequest(&st, wire.data(), static_cast<int32_t>(wire.size()), &d.msg, &d.pinfo), 0)
            << st.asfcode;
        // The message code is where the two forms still differ after decoding: the ASCII form
        // reports ASC_FORM_TEXT, the binary one ASC_CODE_REQUEST. The rest is held to one set of
        // expectations for both.
        EXPECT_EQ(d.msg.code, form == ASC_FORM_TEXT ? ASC_FORM_TEXT : ASC_CODE_REQUEST);
        expectSampleDecoded(d);
    }
}

// The password word has to keep three states apart: null gives two blanks in a row, an empty text
// gives a bare "-p", and "pw" gives "-ppw". The request is then decoded again to see that the
// state survives the trip.
TEST(ConnectRequest, PasswordWordOfTheAsciiForm)
{
    struct Case {
        const char *password;
        const char *words;
    } cases[] = {
        {nullptr, "vadidez anna  9.28 -dstores"},   // no password: an empty word
        {"", "vadidez anna -p 9.28 -dstores"},      // an empty password: the bare "-p"
        {"pw", "vadidez anna -ppw 9.28 -dstores"},
    };
    for (const Case &c : cases) {
        SampleRequest s;
        // The field is a plain char pointer, hence the cast. It points at a string literal, so the
        // builder may only read it; a write through it would be undefined behaviour.
        s.bp.auth.password = const_cast<char *>(c.password);
        const std::string text = buildRequest(s, ASC_FORM_TEXT);
        EXPECT_EQ(text.substr(0, std::strlen(c.words)), c.words);
        svcexec st = freshStatus();
        Decoded d;
        ASSERT_EQ(ascDecodeRequest(&st, text.data(), static_cast<int32_t>(text.size()), &d.msg, &d.pinfo), 0);
        EXPECT_EQ(textOr(d.msg.bparms->auth.password), textOr(c.password));
        // The version is the word right behind the password, so reading it correctly shows that a
        // missing password does not shift the words that follow.
        EXPECT_EQ(textOr(d.msg.bparms->version), "9.28");
    }
}

// needAscBinary answers 1 when the ASCII form could not carry a value. That form separates its
// words by blanks and newlines, so the user "an na" would read as two words, and an environment
// entry is written NAME=value, so a further "=" in the value also rules it out. A missing user
// needs the binary form too, while a missing or empty password has its own ASCII spelling.
TEST(ConnectRequest, FormChoice)
{
    struct Case {
        const char *what;
        const char *user;
        const char *password;
        const char *envValue;
        int32_t binary;
    } cases[] = {
        {"plain", "anna", "s3cret", "Y4MD-", 0},
        {"blank in user", "an na", "s3cret", "Y4MD-", 1},
        {"blank in password", "anna", "s 3", "Y4MD-", 1},
        {"newline in password", "anna", "s\n3", "Y4MD-", 1},
        {"= in an environment value", "anna", "s3cret", "a=b", 1},
        {"blank in an environment value", "anna", "s3cret", "a b", 1},
        {"empty password", "anna", "", "Y4MD-", 0},
        {"no password", "anna", nullptr, "Y4MD-", 0},
        {"no user", nullptr, nullptr, "Y4MD-", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SampleRequest s;
        // The value needs writable storage that lives until needAscBinary has returned, because
        // the sample holds only a pointer to it.
        std::string value = c.envValue;
        s.values[0] = value.data();
        s.bp.auth.user = const_cast<char *>(c.user);
        s.bp.auth.password = const_cast<char *>(c.password);
        asfConParms p = s.parms();
        EXPECT_EQ(needAscBinary(&p), c.binary);
    }
    // TESSARANSERVER never travels, so its value does not matter.
    SampleRequest s;
    // This value has both a blank and a "=", either of which asks for the binary form when it
    // stands in the first variable.
    std::string value = "a b=c";
    s.values[1] = value.data();
    asfConParms p = s.parms();
    EXPECT_EQ(needAscBinary(&p), 0);
}

// FormChoice sends such a user to the binary form; here that form has to bring the blank back
// unchanged.
TEST(ConnectRequest, UserWithBlankStillBuildsTheBinaryForm)
{
    SampleRequest s;
    char user[] = "an na";
    s.bp.auth.user = user;
    const std::string wire = buildRequest(s, ASC_FORM_BINARY);
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(ascDecodeRequest(&st, wire.data(), static_cast<int32_t>(wire.size()), &d.msg, &d.pinfo), 0);
    EXPECT_EQ(textOr(d.msg.bparms->auth.user), "an na");
}

TEST(ConnectRequest, AuthenticationKindZeroSendsNoCredentials)
{
    SampleRequest s;
    // Only the kind is cleared. The user and password stay set in the sample, so their absence on
    // the wire must come from the builder looking at the kind.
    s.bp.auth.kind = 0;
    const std::string wire = buildRequest(s, ASC_FORM_BINARY);
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(ascDecodeRequest(&st, wire.data(), static_cast<int32_t>(wire.size()), &d.msg, &d.pinfo), 0);
    EXPECT_EQ(d.msg.bparms->auth.user, nullptr);
    EXPECT_EQ(d.msg.bparms->auth.password, nullptr);
    // The search runs over the whole request, zero bytes included, so it would find the password
    // wherever it had been written and not only in its usual place.
    EXPECT_EQ(wire.find("s3cret"), std::string::npos);
}

// The words follow the version: the kind's letter with the database attached, then for -c and -s a
// place for text2, then the option with the log text attached. A null text2 is written as "-" so
// that the option keeps its position. For example, kind C with "db", "t2", ASC_RF_A and "/l" gives
// "-cdb t2 -a/l", and without text2 and with ASC_RF_B it gives "-cdb - -b". A connect with an
// empty database becomes a bare "-p".
TEST(ConnectRequest, RequestWordsByKind)
{
    struct Case {
        uint32_t kind;
        int32_t flags;
        const char *database, *text2, *log, *groupname, *grouptext;
        const char *words;
    } cases[] = {
        {ASC_REQ_C, ASC_RF_B, "db", nullptr, nullptr, nullptr, nullptr, " -cdb - -b "},
        {ASC_REQ_C, ASC_RF_A, "db", "t2", "/l", nullptr, nullptr, " -cdb t2 -a/l "},
        {ASC_REQ_D, ASC_RF_E, "db", nullptr, nullptr, nullptr, nullptr, " -ddb -e "},
        {ASC_REQ_S, ASC_RF_L, "db", nullptr, "lg", nullptr, nullptr, " -sdb - -llg "},
        {ASC_REQ_N, ASC_RF_N, "db", nullptr, nullptr, nullptr, nullptr, " -ndb -n "},
        {ASC_REQ_R, 0, "db", nullptr, nullptr, nullptr, nullptr, " -rdb "},
        {ASC_REQ_P, 0, nullptr, nullptr, nullptr, nullptr, nullptr, " -p "},
        {ASC_REQ_L, 0, nullptr, "x", nullptr, nullptr, nullptr, " -lx "},
        {ASC_REQ_X, 0, nullptr, nullptr, nullptr, nullptr, nullptr, " -x "},
        {ASC_REQ_CONNECT, 3, "", nullptr, nullptr, nullptr, nullptr, " -p "},
        {ASC_REQ_D, ASC_RF_GR, "db", nullptr, nullptr, "grp", "gt", " -ddb -gr grp gt "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        SampleRequest s;
        s.rec.kind = c.kind;
        s.rec.flags = c.flags;
        s.rec.database = const_cast<char *>(c.database);
        s.rec.text2 = const_cast<char *>(c.text2);
        s.rec.logtext = const_cast<char *>(c.log);
        s.rec.groupname = const_cast<char *>(c.groupname);
        s.rec.grouptext = const_cast<char *>(c.grouptext);
        const std::string text = buildRequest(s, ASC_FORM_TEXT);
        // Joining the version in front and the machine format word behind pins both ends, so a
        // surplus or lost word between them makes the search fail.
        EXPECT_NE(text.find(std::string(" 9.28") + c.words + "-fIEEEM "), std::string::npos) << text;
    }
    SampleRequest s;
    // No request letter belongs to kind 99, so the build must fail. It is called directly because
    // buildRequest expects success.
    s.rec.kind = 99;
    svcexec st = freshStatus();
    std::array<char, ASC_REQBUF_SIZE> buf{};
    int32_t len = 0;
    EXPECT_EQ(ascBuildRequest(&st, ASC_FORM_TEXT, buf.data(), static_cast<int32_t>(buf.size()), &len, -1, &s.bp,
                              &s.kind, &s.evl, &s.pinfo),
              -1);
    EXPECT_EQ(st.asfcode, errnum::kBadAssociationRequest);
}

// Reading is not the mirror of writing, since the reader adds flags that the words only imply.
// With -c, "-" in the second place sets ASC_RF_NAME and "t2" sets ASC_RF_PATH, while with -s "-"
// sets ASC_RF_PATH. The kinds -d and -n have no such place and get both flags. So "-cdb - -b",
// written from ASC_RF_B alone, comes back as ASC_RF_NAME with ASC_RF_B.
TEST(ConnectRequest, OptionWordOfAReceivedRequest)
{
    struct Case {
        const char *words;
        uint32_t kind;
        int32_t flags;
        const char *database, *text2, *log, *groupname, *grouptext;
    } cases[] = {
        {"-cdb - -b", ASC_REQ_C, ASC_RF_NAME | ASC_RF_B, "db", nullptr, nullptr, nullptr, nullptr},
        {"-cdb t2 -a/l", ASC_REQ_C, ASC_RF_PATH | ASC_RF_A, "db", "t2", "/l", nullptr, nullptr},
        {"-cdb /p/q -l", ASC_REQ_C, ASC_RF_PATH, "db", nullptr, nullptr, nullptr, nullptr},
        {"-cdb - -l", ASC_REQ_C, ASC_RF_NAME | ASC_RF_L, "db", nullptr, nullptr, nullptr, nullptr},
        {"-ddb -e", ASC_REQ_D, ASC_RF_E | ASC_RF_NAME | ASC_RF_PATH, "db", nullptr, nullptr, nullptr, nullptr},
        {"-sdb - -llg", ASC_REQ_S, ASC_RF_PATH | ASC_RF_L, "db", nullptr, "lg", nullptr, nullptr},
        {"-ndb -a", ASC_REQ_N, ASC_RF_A | ASC_RF_NAME | ASC_RF_PATH, "db", nullptr, nullptr, nullptr, nullptr},
        {"-Xdb", ASC_REQ_CONNECT, ASC_RF_NAME | ASC_RF_PATH, "db", nullptr, nullptr, nullptr, nullptr},
        {"-lx", ASC_REQ_L, 0, nullptr, "x", nullptr, nullptr, nullptr},
        {"-p", ASC_REQ_P, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-V", ASC_REQ_V, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"-t -g grp txt", ASC_REQ_T, 0, nullptr, nullptr, nullptr, "grp", nullptr},
        {"-t -gr grp txt", ASC_REQ_T, ASC_RF_GR, nullptr, nullptr, nullptr, "grp", "txt"},
        {"-ddb -g grp txt", ASC_REQ_D, ASC_RF_NAME | ASC_RF_PATH, "db", nullptr, nullptr, "grp", "txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        std::string text = c.words;
        // The NUL is pushed by hand because size() does not count the string's own terminator, and
        // parse_request answers -1 when the counted bytes do not end in a NUL.
        text.push_back('\0');
        std::array<char *, 16> words{};
        const int32_t n = parse_request(text.data(), static_cast<int32_t>(text.size()), words.data(), 16);
        ASSERT_GT(n, 0);
        svcexec st = freshStatus();
        asfReqRec rec{};
        ASSERT_EQ(pfchkarg4(&st, &rec, n, words.data()), 0) << st.asfcode;
        EXPECT_EQ(rec.kind, c.kind);
        EXPECT_EQ(rec.flags, c.flags);
        EXPECT_EQ(textOr(rec.database), textOr(c.database));
        EXPECT_EQ(textOr(rec.text2), textOr(c.text2));
        EXPECT_EQ(textOr(rec.logtext), textOr(c.log));
        EXPECT_EQ(textOr(rec.groupname), textOr(c.groupname));
        EXPECT_EQ(textOr(rec.grouptext), textOr(c.grouptext));
        // The record's texts are the decoder's to allocate: hand them to the record free routine.
        asfReqRec *copy = static_cast<asfReqRec *>(meAlloc(1, sizeof rec));
        *copy = rec;
        asfConKind *kind = static_cast<asfConKind *>(meAlloc(1, sizeof(asfConKind)));
        // Form 1 marks rec as a request record. Answers use form 2 with an asfRespRec, so a wrong
        // number here would have the record freed as another type.
        kind->form = 1;
        kind->rec = copy;
        ascFreeConKind(kind);
    }
}

TEST(ConnectRequest, UnknownOptionLetterIsMalformed)
{
    // Not every unknown letter is refused: "-Xdb" in the table above is taken as a connect, while
    // "-q" must fail.
    std::string text = "-q";
    text.push_back('\0');
    char *words[4] = {};
    ASSERT_EQ(parse_request(text.data(), static_cast<int32_t>(text.size()), words, 4), 1);
    svcexec st = freshStatus();
    asfReqRec rec{};
    EXPECT_EQ(pfchkarg4(&st, &rec, 1, words), -1);
    EXPECT_EQ(st.asfcode, errnum::kUnexpectedReply);
}

TEST(ConnectRequest, ParseRequestSplitsAtRunsOfBlanksAndNewlines)
{
    std::string text = "a  b\n\nc ";
    text.push_back('\0');
    char *words[4] = {};
    // The count is 3 and not more: a run of separators splits once, and the blank before the NUL
    // does not open an empty fourth word.
    ASSERT_EQ(parse_request(text.data(), static_cast<int32_t>(text.size()), words, 4), 3);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    EXPECT_STREQ(words[2], "c");
    std::string unterminated = "a b";
    // size() is 3 here and leaves out the terminator that std::string keeps behind its text, so
    // the last byte parse_request may look at is "b".
    EXPECT_EQ(parse_request(unterminated.data(), static_cast<int32_t>(unterminated.size()), words, 4), -1);
}

TEST(ConnectRequest, AsciiRequestWithoutEncodedBlockTakesTheDefaults)
{
    // Adding the character '\0' appends one byte; adding the literal "\0" would append nothing, as
    // it reads as an empty C string.
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb -fIEEEM DBDATE=DMY4") + '\0';
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(ascDecodeRequest(&st, text.data(), static_cast<int32_t>(text.size()), &d.msg, &d.pinfo), 0);
    EXPECT_EQ(d.msg.preslevel, 0);
    EXPECT_STREQ(d.msg.bparms->progname, "vadidez");
    EXPECT_EQ(d.msg.bparms->preslevel, ASC_LEVEL_ASCIIDEF);
    EXPECT_EQ(d.msg.bparms->lastword, 1);
    EXPECT_EQ(d.request()->kind, static_cast<uint32_t>(ASC_REQ_D));
    EXPECT_EQ(d.environment(), "DBDATE=DMY4\n");
    // Without the encoded block nothing is known of the peer's process, and the ids say so with
    // -1, because 0 would be a real user id.
    EXPECT_EQ(d.pinfo.pid, -1);
    EXPECT_EQ(d.pinfo.uid, -1);
    EXPECT_EQ(d.pinfo.host, nullptr);
}

TEST(ConnectRequest, MachineFormatWord)
{
    struct Case {
        const char *word;
        int32_t fmt;
    } cases[] = {{" -fIEEEM", ASC_FMT_IEEEM}, {" -fVAX", ASC_FMT_OTHER}, {" -f", ASC_FMT_OTHER}, {"", ASC_FMT_NONE}};
    for (const Case &c : cases) {
        const std::string text = std::string("vadidez anna -ppw 9.28 -ddb") + c.word + '\0';
        svcexec st = freshStatus();
        Decoded d;
        ASSERT_EQ(ascDecodeRequest(&st, text.data(), static_cast<int32_t>(text.size()), &d.msg, &d.pinfo), 0);
        EXPECT_EQ(d.msg.fmt.fltfmt, c.fmt) << c.word;
        EXPECT_EQ(d.msg.fmt.fltcopy, c.fmt) << c.word;
    }
}

TEST(ConnectRequest, BinaryRequestThatDoesNotFitFails)
{
    SampleRequest s;
    std::array<char, 100> buf{};
    int32_t len = 0;
    svcexec st = freshStatus();
    EXPECT_EQ(ascBuildRequest(&st, ASC_FORM_BINARY, buf.data(), static_cast<int32_t>(buf.size()), &len, -1, &s.bp,
                              &s.kind, &s.evl, &s.pinfo),
              -1);
    EXPECT_EQ(st.asfcode, -1);
    // The status is renewed so that the second code cannot be left over from the first call. The
    // two forms report the same shortage differently, the binary one with -1 and the ASCII one
    // with kNoMemory.
    st = freshStatus();
    EXPECT_EQ(ascBuildRequest(&st, ASC_FORM_TEXT, buf.data(), static_cast<int32_t>(buf.size()), &len, -1, &s.bp,
                              &s.kind, &s.evl, &s.pinfo),
              -1);
    EXPECT_EQ(st.asfcode, errnum::kNoMemory);
}

TEST(ConnectRequest, AsciiFormNeedsARequestRecord)
{
    SampleRequest s;
    asfOpaque opaque{nullptr, 0};
    // Form -1 goes with an asfOpaque record. The ASCII form builds its option words from the
    // fields of a request record, which this one does not have, so the build must be refused.
    s.kind.form = -1;
    s.kind.rec = &opaque;
    std::array<char, ASC_REQBUF_SIZE> buf{};
    int32_t len = 0;
    svcexec st = freshStatus();
    EXPECT_EQ(ascBuildRequest(&st, ASC_FORM_TEXT, buf.data(), static_cast<int32_t>(buf.size()), &len, -1, &s.bp,
                              &s.kind, &s.evl, &s.pinfo),
              -1);
    EXPECT_EQ(st.asfcode, errnum::kAssociationInternal);
}

}  // namespace
