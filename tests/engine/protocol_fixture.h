/*
 * Fixture of the engine's protocol tests: a session on a fresh data folder fed with request bytes as a
 * client writes them, and readers of the reply items it sends back.
 */
#ifndef TSN_TESTS_ENGINE_PROTOCOL_FIXTURE_H
#define TSN_TESTS_ENGINE_PROTOCOL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/protocol_values.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/server/server_session.h"
#include "int8.h"

namespace tsn::engine::testing {

// Request bytes, item by item, as the client's request builders write them.
class Request {
public:
    Request &i16(int v)
    {
        w_.i16(v);
        return *this;
    }
    Request &i32(int32_t v)
    {
        w_.i32(v);
        return *this;
    }
    Request &str(std::string_view s)
    {
        w_.string(s);
        return *this;
    }
    Request &raw(std::string_view s)
    {
        w_.raw(s);
        return *this;
    }
    // COMMAND: the number of values, then the text with a 16-bit length.
    Request &command(std::string_view text, int values = 0)
    {
        w_.i16(1);
        w_.i16(values);
        w_.u16(static_cast<unsigned>(text.size()));
        w_.padded(text);
        return *this;
    }
    Request &prepare(std::string_view text, int markers = 0)
    {
        w_.i16(2);
        w_.i16(markers);
        w_.string(text);
        return *this;
    }
    // A CHAR input value: type 0, indicator 0, precision 0, the string form.
    Request &charValue(std::string_view text)
    {
        return i16(0).i16(0).i16(0).str(text);
    }
    Request &nullValue(int type)
    {
        return i16(type).i16(-1).i16(0);
    }
    // The request ended by the end of transmission.
    std::string eot()
    {
        w_.i16(12);
        return w_.take();
    }
    std::string bytes() { return w_.take(); }

private:
    wire::Writer w_;
};

struct ErrItem {
    int code = 0;
    int isam = 0;
    std::string text;
};

struct DoneItem {
    int warnings = 0;
    int32_t rows = 0;
    int32_t rowid = 0;
    int32_t serial = 0;
};

struct ColumnItem {
    std::string name;
    int32_t place = 0;
    int typeWord = 0;
    int32_t length = 0;
    std::string typeName;
    int32_t extendedId = 0;
};

struct DescribeItem {
    int type = 0;
    int id = 0;
    int rowSize = 0;
    std::vector<ColumnItem> columns;
};

// Reads reply items of the extended forms (the forms of the capability vector the engine announces).
class Reply {
public:
    explicit Reply(std::string bytes) : bytes_(std::move(bytes)), in_(bytes_) {}

    int code() { return in_.i16(); }
    ErrItem err()
    {
        ErrItem e;
        e.code = in_.i16();
        e.isam = in_.i16();
        in_.i16();
        e.text = in_.string();
        return e;
    }
    DoneItem done()
    {
        DoneItem d;
        d.warnings = in_.u16();
        d.rows = in_.i32();
        d.rowid = in_.i32();
        d.serial = in_.i32();
        return d;
    }
    DescribeItem describe()
    {
        DescribeItem d;
        d.type = in_.i16();
        d.id = in_.i16();
        in_.i32();
        d.rowSize = in_.i16();
        const int ncols = in_.i16();
        const unsigned area = in_.u16();
        std::vector<unsigned> offsets;
        for (int i = 0; i < ncols && !in_.isShort(); ++i) {
            ColumnItem c;
            offsets.push_back(in_.u16());
            c.place = in_.i32();
            c.typeWord = in_.i16();
            c.extendedId = in_.i32();
            in_.string();
            c.typeName = std::string(in_.string());
            in_.i16();
            in_.i16();
            in_.i32();
            c.length = in_.i32();
            d.columns.push_back(c);
        }
        const std::string names(in_.padded(area));
        for (size_t i = 0; i < d.columns.size() && offsets[i] < names.size(); ++i)
            d.columns[i].name = names.c_str() + offsets[i];
        return d;
    }
    std::string tuple()
    {
        in_.u16();
        const int32_t length = in_.i32();
        return std::string(in_.padded(static_cast<size_t>(length)));
    }
    wire::Reader &in() { return in_; }
    bool atEnd() const { return in_.left() == 0 && !in_.isShort(); }
    const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
    wire::Reader in_;
};

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsn_protocol_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataDir_ = pattern;
        settings_.dataDir = dataDir_;
        session_ = newSession();
    }

    void TearDown() override
    {
        session_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    std::unique_ptr<ServerSession> newSession(ConnectRequest request = {})
    {
        auto session = std::make_unique<ServerSession>(settings_, std::move(request));
        EXPECT_EQ(session->start().code, 0);
        return session;
    }

    // Feeds request bytes to the session and returns what it sent back.
    std::string exchange(const std::string &bytes, ServerSession *session = nullptr)
    {
        std::string out;
        (session != nullptr ? session : session_.get())->receive(bytes, out);
        return out;
    }

    // The capability exchange a client makes first.
    void negotiate(ServerSession *session = nullptr)
    {
        exchange(Request().i16(126).i16(6).raw("\xFF\xFE\x9F\xFE\x74\xA8").eot(), session);
    }

    // Runs statement text as the runtime does (COMMAND, NDESCRIBE, EXECUTE, RELEASE) and expects it to
    // succeed.
    void run(const std::string &text)
    {
        Reply r(exchange(Request().command(text).i16(22).i16(7).i16(11).eot()));
        ASSERT_EQ(r.code(), 8) << text << ": " << errorOf(r.bytes());
        r.describe();
        ASSERT_EQ(r.code(), 15) << text << ": " << errorOf(r.bytes());
        r.done();
        ASSERT_EQ(r.code(), 12) << text;
    }

    // The first error item of a reply, as text, for messages.
    static std::string errorOf(const std::string &bytes)
    {
        Reply r(bytes);
        for (;;) {
            const int code = r.code();
            if (r.in().isShort() || code != 13) {
                if (code == 8) {
                    r.describe();
                    continue;
                }
                return "no error";
            }
            ErrItem e = r.err();
            return std::to_string(e.code) + "/" + std::to_string(e.isam) + " " + e.text;
        }
    }

    std::string dataDir_;
    EngineSettings settings_;
    std::unique_ptr<ServerSession> session_;
};

// The bytes as upper-case hexadecimal digits, for comparing replies readably.
inline std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An 8-byte integer in its stored form, as the client writes it on the wire.
inline std::string int8Bytes(int64_t value)
{
    tsn_int8_t v = int8Of(value);
    unsigned char stored[INT8_STORED_SIZE];
    stint8(&v, stored);
    return std::string(reinterpret_cast<const char *>(stored), sizeof stored);
}

} // namespace tsn::engine::testing

#endif // TSN_TESTS_ENGINE_PROTOCOL_FIXTURE_H
