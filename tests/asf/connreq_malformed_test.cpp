// Malformed connection requests and responses: each is refused with -408, never read past its end, and
// leaves nothing allocated behind (the sanitizer build checks both).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "connreq_fixture.h"
#include "errnums.h"

namespace {

std::string sampleBinary() { return fromHex(kSampleBinaryHex); }

// The sample binary request with the bytes at `at` replaced.
std::string patched(size_t at, const std::string &bytes)
{
    std::string wire = sampleBinary();
    // As many bytes are overwritten as are put in, so the length of the message and all later
    // offsets stay the same.
    wire.replace(at, bytes.size(), bytes);
    return wire;
}

// Offsets inside the sample binary request.
constexpr size_t kVersionLength = 30;   // the version string's 16-bit length
constexpr size_t kVersionNul = 36;      // its NUL
constexpr size_t kServiceTag = 16;      // tag 108
constexpr size_t kRequestTag = 98;      // tag 104

// The NUL counts as part of an ASCII request. A C string cannot carry it into a std::string, so it
// is appended here, and left off only for the case that tests its absence.
std::string requestText(const char *s, bool withNul = true)
{
    std::string t = s;
    if (withNul)
        t.push_back('\0');
    return t;
}

// A refusal has to leave the outputs empty as well as return its code. The damage often lies near
// the end of a message, after earlier items were already decoded, and none of those may remain in
// the message or the process record.
void expectRefused(int32_t rc, const svcexec &st, const Decoded &d)
{
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(st.asfcode, errnum::kUnexpectedReply);
    EXPECT_EQ(d.msg.bparms, nullptr);
    EXPECT_EQ(d.msg.conkind, nullptr);
    EXPECT_EQ(d.msg.env, nullptr);
    EXPECT_EQ(d.pinfo.host, nullptr);
    EXPECT_EQ(d.pinfo.cwd, nullptr);
}

// The offsets are counted by hand. If the sample changes, this test shows that the patched cases
// below no longer hit what they name.
TEST(MalformedConnect, SampleOffsetsAreWhereTheTestsExpectThem)
{
    const std::string wire = sampleBinary();
    EXPECT_EQ(wire.substr(kServiceTag, 2), fromHex("006c"));
    // The length is given because the text begins with a NUL. The literal is split because the 9
    // would otherwise be read as a further digit of the hex escape.
    EXPECT_EQ(wire.substr(kVersionLength, 7), std::string("\x00\x05" "9.28\0", 7));
    EXPECT_EQ(wire.substr(kRequestTag, 2), fromHex("0068"));
}

TEST(MalformedConnect, EveryTruncationOfTheBinaryRequestIsRefused)
{
    const std::string wire = sampleBinary();
    // Runs from the empty message up to one byte short of the whole, which would be accepted.
    for (size_t n = 0; n < wire.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy that really ends at the cut, rather than a smaller length over the full message,
        // so the bytes behind the cut are not the true continuation.
        const std::string cut = wire.substr(0, n);
        svcexec st = freshStatus();
        Decoded d;
        expectRefused(ascDecodeRequest(&st, cut.data(), static_cast<int32_t>(cut.size()), &d.msg, &d.pinfo), st, d);
    }
}

TEST(MalformedConnect, EveryTruncationOfTheAsciiRequestIsRefused)
{
    // The sizeof of the array includes the closing NUL, so full is the request exactly as it is
    // sent.
    const std::string full(kSampleAsciiText, sizeof kSampleAsciiText);
    // Cut inside the encoded block, with a NUL put back at the cut.
    const size_t block = full.find(':') + 1;
    // The last cut drops only the final character of the block, so the complete request is never
    // among them.
    for (size_t n = block; n + 1 < full.size(); ++n) {
        std::string cut = full.substr(0, n);
        // Without the NUL every cut would be refused for its missing end, and the encoded block
        // would not be tested.
        cut.push_back('\0');
        svcexec st = freshStatus();
        Decoded d;
        const int32_t rc = ascDecodeRequest(&st, cut.data(), static_cast<int32_t>(cut.size()), &d.msg, &d.pinfo);
        if (n == block) {
            // An empty block is no block of the request; an empty one is malformed.
            EXPECT_EQ(rc, -1);
            continue;
        }
        SCOPED_TRACE(n);
        expectRefused(rc, st, d);
    }
}

TEST(MalformedConnect, Requests)
{
    // Most binary cases damage one place of the valid sample, so only that place can cause the
    // refusal. The length ffff claims 65535 bytes, far more than the message has. Among the ASCII
    // cases, the block of impossible length has five characters: four make three bytes, and a
    // single one left over cannot make a byte.
    struct Case {
        const char *what;
        std::string wire;
    } cases[] = {
        {"nothing", ""},
        {"code only", fromHex("0064")},
        {"block without tag 101", fromHex("0064 0066")},
        {"block without tag 108", patched(kServiceTag, fromHex("006d"))},
        {"string length past the end", patched(kVersionLength, fromHex("ffff"))},
        {"string without its NUL", patched(kVersionNul, "X")},
        {"bytes after the end code", sampleBinary() + "x"},
        {"a second request record", [] {
             std::string w = sampleBinary();
             // Inserted before the last two bytes, the end code 127, so the message still closes
             // properly and the repeated record is its only fault. The cases below insert at the
             // same place.
             w.insert(w.size() - 2, fromHex("0068 000b 00000003 0000 0000 0000 0000 0000 0000"));
             return w;
         }()},
        {"environment count past the end", [] {
             std::string w = sampleBinary();
             // Claims 65535 variables where only the two bytes of the end code follow.
             w.insert(w.size() - 2, fromHex("006a ffff"));
             return w;
         }()},
        {"ids item too short", [] {
             std::string w = sampleBinary();
             // The item states 4 bytes, room for one id. The sample's own item has 8, for uid and
             // gid.
             w.insert(w.size() - 2, fromHex("0074 0004 00000001"));
             return w;
         }()},
        {"unknown item longer than the message", [] {
             std::string w = sampleBinary();
             // An unknown item can only be passed over by its length. This one states 0100, or 256
             // bytes, while three remain: its own 00 and the end code.
             w.insert(w.size() - 2, fromHex("00c8 0100 00"));
             return w;
         }()},
        {"ASCII without its NUL", requestText("vadidez anna -pp 9.28 -ddb", false)},
        {"ASCII with too few words", requestText("vadidez anna")},
        {"ASCII with an unknown option letter", requestText("vadidez anna -pp 9.28 -qdb")},
        {"ASCII option word missing", requestText("vadidez anna -pp 9.28 :")},
        {"ASCII encoded block with a stranger", requestText("vadidez anna -pp 9.28 -ddb :AG0A!AAA9")},
        {"ASCII encoded block too short", requestText("vadidez anna -pp 9.28 -ddb :AG0AAAA9")},
        {"ASCII encoded block of an unknown tag", requestText("vadidez anna -pp 9.28 -ddb :AAAAAAAA")},
        {"ASCII encoded block of impossible length", requestText("vadidez anna -pp 9.28 -ddb :AG0AA")},
        {"neither form", fromHex("0102 0304 0506")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new status and a new Decoded for each case, so neither a code nor a pointer from the
        // case before can satisfy the checks.
        svcexec st = freshStatus();
        Decoded d;
        expectRefused(ascDecodeRequest(&st, c.wire.data(), static_cast<int32_t>(c.wire.size()), &d.msg, &d.pinfo), st,
                      d);
    }
}

TEST(MalformedConnect, Responses)
{
    // The kind of the request being answered is given to the decoder along with the bytes. Several
    // cases state more than they hold: the refusal item claims 0040, or 64 bytes, with two
    // present; the list text claims 5 with two present; the status items claim 7fff, or 32767,
    // with only the end code left. The count 0079 is 121, the first value above the limit of 120.
    struct Case {
        const char *what;
        int32_t reqkind;
        std::string wire;
    } cases[] = {
        {"nothing for a database request", ASC_REQ_D, ""},
        {"unknown old-form code", ASC_REQ_CONNECT, fromHex("0014 0000")},
        {"acceptance cut short", ASC_REQ_CONNECT, fromHex("000f 0007 0000")},
        {"acceptance with an unknown end", ASC_REQ_CONNECT, fromHex("000f 0007 00000000 00000000 00000000 0063")},
        {"acceptance with 55 cut short", ASC_REQ_CONNECT, fromHex("000f 0007 00000000 00000000 00000000 0037 0000")},
        {"refusal item past the end", ASC_REQ_CONNECT, fromHex("000d feb7 ff91 0002 0040 7878")},
        {"list text past the end", ASC_REQ_L, fromHex("0005 6162")},
        {"final answer without its status word", ASC_REQ_CONNECT, fromHex("006f 00")},
        {"final answer without its block", ASC_REQ_CONNECT, fromHex("0064 007f")},
        {"list count above 120", ASC_REQ_CONNECT,
         fromHex("0064 0065 0000003d 0006 494545454d00 006c") + std::string(12, '\0') +
             fromHex("0000 0000 00000000 00000000 00000000 0000 0000 0000") + std::string(8, '\0') +
             fromHex("00000000") + std::string(8, '\0') + fromHex("00000000 0067 0079 007f")},
        {"status items past the end", ASC_REQ_CONNECT,
         fromHex("0064 0065 0000003d 0006 494545454d00 006c") + std::string(12, '\0') +
             fromHex("0000 0000 00000000 00000000 00000000 0000 0000 0000") + std::string(8, '\0') +
             fromHex("00000000") + std::string(8, '\0') +
             fromHex("00000000 0066 494142434445 0000 0000 0000 7fff 007f")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        svcexec st = freshStatus();
        Decoded d;
        expectRefused(
            ascDecodeResponse(&st, c.reqkind, c.wire.data(), static_cast<int32_t>(c.wire.size()), &d.msg, &d.pinfo),
            st, d);
    }
}

}  // namespace
