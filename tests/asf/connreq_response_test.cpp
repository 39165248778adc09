// Responses to the connection request: the final answer (100), the bind answer (110), the final answer
// after a bind answer (111) and the old form of peers below level 60, built byte for byte and decoded
// back on the requesting side.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "connreq_fixture.h"
#include "errnums.h"

namespace {

// The server's side of an answer: its service block and a status record refusing with -329.
struct SampleAnswer {
    char version[8] = "11.7";
    char family[8] = "sqli";
    char itemBytes[4] = "xyz";
    asfBParms bp{};
    // Code, length and bytes: the length 3 leaves out the NUL of itemBytes, and the two wire forms
    // treat that NUL differently.
    asfRespItem item{2, 3, itemBytes};
    asfRespRec status{};
    asfConKind kind{};

    // The records point at members of the same object: bp at version and family, status at item,
    // kind at status. A copied SampleAnswer would still point into the one it was copied from, so
    // the tests use it in place. It also means that a later change to item or status reaches the
    // builder through kind.
    SampleAnswer()
    {
        std::strcpy(bp.progname, "srvtsnx");
        bp.version = version;
        bp.family = family;
        bp.protolevel = 316;
        std::memcpy(bp.prefix, "ol", 2);
        bp.preslevel = 61;
        std::memcpy(bp.protocol, "tlitcp", 6);
        bp.lastword = 1;
        status.form = 2;
        // Six bytes take the NUL along with "IX000", and it travels as 495830303000.
        std::memcpy(status.u.status.text, "IX000", 6);
        // On the wire these are 16-bit two's complement words: -329 is 65536 - 329 = 65207, or
        // feb7, and -111 is ff91.
        status.u.status.errcode = -329;
        status.u.status.errcode2 = -111;
        status.u.status.word3 = 7;
        status.u.status.nitems = 1;
        status.u.status.items = &item;
        kind.form = 2;
        kind.rec = &status;
    }
};

// Passing out means that the caller wants to look at the status itself, possibly after a failure,
// so the return code is then not checked. Without it the build must succeed.
std::string buildResponse(int32_t code, int32_t status, int32_t reqkind, const asfBParms *bp, const asfConKind *kind,
                  svcexec *out = nullptr)
{
    svcexec st = freshStatus();
    std::array<char, ASC_REQBUF_SIZE> buf{};
    int32_t len = 0;
    const int32_t rc = ascBuildResponse(&st, code, status, reqkind, buf.data(), static_cast<int32_t>(buf.size()), &len,
                                        -1, bp, kind, nullptr, nullptr);
    if (out)
        *out = st;
    else
        EXPECT_EQ(rc, 0) << st.asfcode;
    return std::string(buf.data(), static_cast<size_t>(len));
}

// The request kind has to be the one the answer was built for, because the old form does not say
// what it contains: the same leading word is a text length for ASC_REQ_L and an answer code for
// ASC_REQ_CONNECT.
int32_t decode(const std::string &wire, int32_t reqkind, Decoded &d, svcexec &st)
{
    return ascDecodeResponse(&st, reqkind, wire.data(), static_cast<int32_t>(wire.size()), &d.msg, &d.pinfo);
}

TEST(ConnectResponse, FinalAnswerWithStatusRecordIsByteExact)
{
    SampleAnswer a;
    // The answer opens with its code, 0064 for 100. The status record comes near the end: the six
    // text bytes, feb7, ff91, 0007, the item count 0001, then the item as code 0002, length 0003
    // and 78797a. The end code 007f follows at once, so an odd length gets no filling byte in this
    // form.
    EXPECT_EQ(toHex(buildResponse(ASC_CODE_REQUEST, 0, ASC_REQ_CONNECT, &a.bp, &a.kind)),
              toHex(fromHex("006400650000003d0006494545454d00 006c73727674736e7800000000000005 "
                            "31312e3700000573716c69000000013c 00000000000000000000000000006f6c "
                            "0000000000000000003d746c69746370 0000000000010066495830303000feb7 "
                            "ff91000700010002000378797a007f")));
}

TEST(ConnectResponse, FinalAnswerAfterBindCarriesItsStatusWord)
{
    SampleAnswer a;
    const std::string wire = buildResponse(ASC_CODE_FINAL, 1, ASC_REQ_CONNECT, &a.bp, &a.kind);
    // The status word 0001 stands directly behind the code 006f and moves the rest along by two
    // bytes. The answers 100 and 110 have no such word, so a decoder must look at the code before
    // it reads on.
    EXPECT_EQ(toHex(wire), toHex(fromHex("006f000100650000003d000649454545 4d00006c73727674736e780000000000 "
                                         "000531312e3700000573716c69000000 013c0000000000000000000000000000 "
                                         "6f6c0000000000000000003d746c6974 63700000000000010066495830303000 "
                                         "feb7ff91000700010002000378797a00 7f")));
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(decode(wire, ASC_REQ_CONNECT, d, st), 0) << st.asfcode;
    EXPECT_EQ(d.msg.code, ASC_CODE_FINAL);
    EXPECT_EQ(d.msg.status, 1);
}

TEST(ConnectResponse, BindAnswerWithListIsByteExact)
{
    SampleAnswer a;
    char db1[] = "db1", empty[] = "", db3[] = "db3";
    asfRespRec list{};
    list.form = 1;
    list.u.list.count = 3;
    list.u.list.texts[0] = db1;
    list.u.list.texts[1] = empty;
    list.u.list.texts[2] = db3;
    asfConKind kind{2, &list};
    // The texts follow a count of 0003, and their lengths include the NUL: "db1" is 0004 64623100
    // and the empty text is 0001 00. An empty text thus still takes up a place in the list.
    EXPECT_EQ(toHex(buildResponse(ASC_CODE_BIND, 0, ASC_REQ_L, &a.bp, &kind)),
              toHex(fromHex("006e00650000003d0006494545454d00 006c73727674736e7800000000000005 "
                            "31312e3700000573716c69000000013c 00000000000000000000000000006f6c "
                            "0000000000000000003d746c69746370 00000000000100670003000464623100 "
                            "000100000464623300007f")));
}

TEST(ConnectResponse, FinalAnswerDecodesToTheSameRecords)
{
    SampleAnswer a;
    const std::string wire = buildResponse(ASC_CODE_REQUEST, 0, ASC_REQ_CONNECT, &a.bp, &a.kind);
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(decode(wire, ASC_REQ_CONNECT, d, st), 0) << st.asfcode;
    EXPECT_EQ(st.asfcode, 0);
    EXPECT_EQ(d.msg.code, ASC_CODE_REQUEST);
    EXPECT_EQ(d.msg.preslevel, 61);
    ASSERT_NE(d.msg.bparms, nullptr);
    EXPECT_STREQ(d.msg.bparms->progname, "srvtsnx");
    EXPECT_EQ(textOr(d.msg.bparms->version), "11.7");
    EXPECT_EQ(d.msg.bparms->auth.kind, 0);
    ASSERT_NE(d.response(), nullptr);
    const auto &s = d.response()->u.status;
    // The length is given on both sides so that the NUL in the sixth byte is compared too; a plain
    // C string would end before it.
    EXPECT_EQ(std::string(s.text, 6), std::string("IX000\0", 6));
    EXPECT_EQ(s.errcode, -329);
    EXPECT_EQ(s.errcode2, -111);
    EXPECT_EQ(s.word3, 7);
    ASSERT_EQ(s.nitems, 1);
    EXPECT_EQ(s.items[0].code, 2);
    EXPECT_EQ(std::string(s.items[0].bytes, static_cast<size_t>(s.items[0].len)), "xyz");
    // buildResponse passes neither an environment nor a process record, so the decoder has to
    // leave the one null and the pid at its unknown value of -1.
    EXPECT_EQ(d.msg.env, nullptr);
    EXPECT_EQ(d.pinfo.pid, -1);
}

TEST(ConnectResponse, ListAnswerCarriesAtMost120Texts)
{
    SampleAnswer a;
    std::vector<std::string> names;
    // The names are finished before any pointer to them is taken, because a growing vector moves
    // its strings and would leave the slots pointing at old storage.
    for (int i = 0; i < 130; ++i)
        names.push_back('d' + std::to_string(i));
    // The record holds 120 slots; a count above it is cut when the answer is written.
    asfRespRec list{};
    list.form = 1;
    for (int i = 0; i < ASF_RESP_MAXTEXTS; ++i)
        list.u.list.texts[i] = names[static_cast<size_t>(i)].data();
    // The count is larger than the slots that exist, so a builder that trusted it would read past
    // the array. The cut at 120 must hold in the new and in the old form, and "d119" in the last
    // slot shows that it does not fall short either.
    list.u.list.count = 130;
    asfConKind kind{2, &list};
    for (int32_t code : {ASC_CODE_REQUEST, 0}) {
        const std::string wire = buildResponse(code, 0, ASC_REQ_L, &a.bp, &kind);
        svcexec st = freshStatus();
        Decoded d;
        ASSERT_EQ(decode(wire, ASC_REQ_L, d, st), 0) << st.asfcode;
        ASSERT_NE(d.response(), nullptr);
        EXPECT_EQ(d.response()->u.list.count, ASF_RESP_MAXTEXTS);
        EXPECT_EQ(textOr(d.response()->u.list.texts[119]), "d119");
    }
}

TEST(ConnectResponse, OldFormAnswersAreByteExact)
{
    SampleAnswer a;
    char db1[] = "db1", empty[] = "", abcd[] = "abcd";
    asfRespRec list{};
    list.form = 1;
    list.u.list.count = 3;
    list.u.list.texts[0] = db1;
    list.u.list.texts[1] = empty;
    list.u.list.texts[2] = abcd;
    asfConKind listKind{2, &list};
    // The old form has no count and its lengths leave out the NUL: 0003 646231 is filled with 00
    // to an even size, ffff stands for an empty text, and 0004 61626364 needs no filling. The
    // service block is null here because none is sent.
    EXPECT_EQ(toHex(buildResponse(0, 0, ASC_REQ_L, nullptr, &listKind)), toHex(fromHex("0003 646231 00 ffff 0004 61626364")));

    // A refusal starts with 000d and ends with 000c. Unlike the list texts, the item's length
    // counts a closing NUL, so "xyz" goes as 0004 78797a00, while "xy" below goes as 0003 787900
    // with one filling byte.
    EXPECT_EQ(toHex(buildResponse(0, 0, ASC_REQ_CONNECT, nullptr, &a.kind)),
              toHex(fromHex("000d feb7 ff91 0002 0004 78797a00 000c")));
    char xy[] = "xy";
    a.item = {2, 2, xy};
    EXPECT_EQ(toHex(buildResponse(0, 0, ASC_REQ_CONNECT, nullptr, &a.kind)),
              toHex(fromHex("000d feb7 ff91 0002 0003 787900 00 000c")));
    a.status.u.status.nitems = 0;
    EXPECT_EQ(toHex(buildResponse(0, 0, ASC_REQ_CONNECT, nullptr, &a.kind)), toHex(fromHex("000d feb7 ff91 0000 0000 000c")));
    // The error code alone decides between the two answers: with 0 it becomes an acceptance, 000f,
    // although errcode2 is still -111.
    a.status.u.status.errcode = 0;
    EXPECT_EQ(toHex(buildResponse(0, 0, ASC_REQ_CONNECT, nullptr, &a.kind)),
              toHex(fromHex("000f 0007 00000000 00000000 00000000 000c")));
    EXPECT_EQ(buildResponse(0, 0, ASC_REQ_P, nullptr, &a.kind), "");

    svcexec st = freshStatus();
    buildResponse(0, 0, ASC_REQ_CONNECT, nullptr, nullptr, &st);
    EXPECT_EQ(st.asfcode, errnum::kNoResponseRecord);
}

TEST(ConnectResponse, OldFormAnswersDecode)
{
    struct Case {
        const char *what;
        int32_t reqkind;
        const char *hex;
        int32_t asfcode;
        int32_t oserr;
        int32_t form;
    } cases[] = {
        {"acceptance", ASC_REQ_CONNECT, "000f 0007 00000000 00000000 00000000 000c", 0, 0, 2},
        {"acceptance ended by 56", ASC_REQ_CONNECT, "000f 0007 00000000 00000000 00000000 0038", 7, 0, 2},
        {"acceptance with 55", ASC_REQ_CONNECT, "000f 0007 00000000 00000000 00000000 0037 00000001 00000002 000c", 0,
         0, 2},
        {"refusal", ASC_REQ_CONNECT, "000d feb7 ff91 0002 0004 78797a00 000c", 7, -329, 2},
        {"refusal without item", ASC_REQ_CONNECT, "000d feb7 ff91 0000 0000 000c", 7, -329, 2},
        {"list", ASC_REQ_L, "0003 646231 00 ffff 0004 61626364", 7, 0, 1},
        {"list of a refusal code with an item", ASC_REQ_L, "000d 6162636465666768696a6b6c6d 00", 7, 0, 1},
        {"no database: anything accepts", ASC_REQ_P, "1234", 0, 0, 2},
        {"connect without database, empty", ASC_REQ_CONNECT, "", 0, 0, 2},
    };
    // Decoding succeeds in all of these cases; whether the peer accepted is told by asfcode, 7 for
    // a refusal and also for a list. The leading word is read by request kind: 000d opens a
    // refusal for a connect, but for ASC_REQ_L it is the length 13 of the text "abcdefghijklm",
    // followed by a filling byte.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        svcexec st = freshStatus();
        Decoded d;
        ASSERT_EQ(decode(fromHex(c.hex), c.reqkind, d, st), 0) << st.asfcode;
        EXPECT_EQ(st.asfcode, c.asfcode);
        EXPECT_EQ(st.oserr, c.oserr);
        EXPECT_EQ(d.msg.code, 0);
        EXPECT_EQ(d.msg.preslevel, 0);
        ASSERT_NE(d.msg.bparms, nullptr);
        // None of these bytes name the server, so the decoder has to supply the service block and
        // its program name itself.
        EXPECT_STREQ(d.msg.bparms->progname, "srvtsnx");
        ASSERT_NE(d.response(), nullptr);
        EXPECT_EQ(d.response()->form, c.form);
    }
}

TEST(ConnectResponse, OldFormEmptyTextIsEmptyNotALength)
{
    svcexec st = freshStatus();
    Decoded d;
    // Taken as a length, ffff would ask for 65535 bytes and run past the message. It must give an
    // empty text instead and leave 0004 to open the next one.
    ASSERT_EQ(decode(fromHex("0003 646231 00 ffff 0004 61626364"), ASC_REQ_L, d, st), 0);
    const auto &list = d.response()->u.list;
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(textOr(list.texts[0]), "db1");
    EXPECT_EQ(textOr(list.texts[1]), "");
    EXPECT_EQ(textOr(list.texts[2]), "abcd");
}

TEST(ConnectResponse, OldFormRefusalItemKeepsItsBytes)
{
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(decode(fromHex("000d feb7 ff91 0002 0004 78797a00 000c"), ASC_REQ_CONNECT, d, st), 0);
    const auto &s = d.response()->u.status;
    EXPECT_EQ(s.errcode, -329);
    EXPECT_EQ(s.errcode2, -111);
    ASSERT_EQ(s.nitems, 1);
    EXPECT_EQ(s.items[0].code, 2);
    // The wire length is 4 because it counts the NUL, but the decoded item must have length 3, as
    // it does in the newer form.
    EXPECT_EQ(std::string(s.items[0].bytes, static_cast<size_t>(s.items[0].len)), "xyz");
}

TEST(ConnectResponse, UnknownTagWithLengthIsSkippedAndEndCodeStops)
{
    SampleAnswer a;
    // The end code takes the last two bytes, so inserting at size() - 2 puts the strange item just
    // before it. The item has the odd length 3 and no filling byte. The status record lies in
    // front of it, so it is the zero return that shows the skipping worked.
    std::string wire = buildResponse(ASC_CODE_REQUEST, 0, ASC_REQ_CONNECT, &a.bp, &a.kind);
    // An item this decoder does not know, with its length, in front of the end code.
    wire.insert(wire.size() - 2, fromHex("00c8 0003 010203"));
    svcexec st = freshStatus();
    Decoded d;
    ASSERT_EQ(decode(wire, ASC_REQ_CONNECT, d, st), 0) << st.asfcode;
    EXPECT_EQ(d.response()->u.status.errcode, -329);
}

TEST(ConnectResponse, ProcessRecordWithoutTerminalTravelsAsNullString)
{
    SampleRequest s;
    std::array<char, ASC_REQBUF_SIZE> buf{};
    int32_t len = 0;
    svcexec st = freshStatus();
    ASSERT_EQ(ascBuildResponse(&st, ASC_CODE_REQUEST, 0, ASC_REQ_CONNECT, buf.data(), static_cast<int32_t>(buf.size()),
                               &len, -1, &s.bp, nullptr, nullptr, &s.pinfo),
              0);
    const std::string wire(buf.data(), static_cast<size_t>(len));
    // The host goes as length 6 with its NUL, then the missing terminal as a bare length 0000,
    // then 000b, the length 11 of "/home/anna" with its NUL. Length 0 means null, while an empty
    // text would have length 1. fromHex returns a std::string, so the search covers the zero bytes
    // as well.
    EXPECT_NE(wire.find(fromHex("0006 686f73744100 0000 000b")), std::string::npos);
    Decoded d;
    ASSERT_EQ(decode(wire, ASC_REQ_CONNECT, d, st), 0);
    EXPECT_EQ(d.pinfo.tty, nullptr);
    EXPECT_EQ(textOr(d.pinfo.host), "hostA");
}

}  // namespace
