// The return-type message of a fetch: written before the first fetch of a result with a column beyond
// the built-in types, with the type each column is wanted in, the names of the extended ones and the
// lengths; left out for results of built-in types and once the statement is fetching.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc/handles/handles.h"
#include "odbc/statement/statement.h"
#include "tests/odbc/odbc_fixture.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqltypes.h"

namespace {

using Bytes = std::string;

Bytes i16(int v) { return Bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
Bytes i32(int32_t v) { return i16(static_cast<int>(static_cast<uint32_t>(v) >> 16)) + i16(v & 0xFFFF); }
Bytes wireText(const Bytes &b) { return i16(static_cast<int>(b.size())) + b + (b.size() % 2 != 0 ? Bytes(1, '\0') : ""); }

odbc::ColumnDesc column(int type, int length, const Bytes &extName = "")
{
    odbc::ColumnDesc c;
    c.type_word = static_cast<int16_t>(type);
    c.server_type = static_cast<int16_t>(type & SQLT_TYPEMASK);
    c.length = length;
    c.ext_name = extName;
    return c;
}

class ReturnTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbc_ = static_cast<odbc::DbcBlock *>(c_.dbc);
        dbc_->state = 4;
        SQLHSTMT handle = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &handle), SQL_SUCCESS);
        stmt_ = static_cast<odbc::StmtBlock *>(handle);
        pipe_.owner = &conn_;
        pipe_.send_data = pipe_.send_start = pipe_.write_pos = buffer_;
        pipe_.send_capacity = pipe_.send_left = sizeof buffer_;
        conn_.pipe = &pipe_;
        ownConn_ = dbc_->conn;
        ownPipe_ = dbc_->pipe;
        dbc_->conn = &conn_;
        dbc_->pipe = &pipe_;
    }
    void TearDown() override
    {
        dbc_->conn = ownConn_;
        dbc_->pipe = ownPipe_;
        dbc_->state = 2;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
    // What putReturnTypes wrote for the columns with the statement in state.
    Bytes written(const std::vector<odbc::ColumnDesc> &columns, int32_t state = 5)
    {
        pipe_.write_pos = buffer_;
        pipe_.send_left = sizeof buffer_;
        stmt_->exec.reply.columns = columns;
        stmt_->state = state;
        odbc::putReturnTypes(stmt_);
        stmt_->state = 1;
        return Bytes(reinterpret_cast<char *>(buffer_), static_cast<size_t>(pipe_.write_pos - buffer_));
    }

    odbctest::IniFiles ini_;
    odbctest::Connection c_;
    odbc::DbcBlock *dbc_ = nullptr;
    odbc::StmtBlock *stmt_ = nullptr;
    connp conn_{};
    currpipe pipe_{};
    unsigned char buffer_[256] = {};
    connp *ownConn_ = nullptr;
    currpipe *ownPipe_ = nullptr;
};

TEST_F(ReturnTypes, ExtendedColumnsAskForTheirTypes)
{
    const std::vector<odbc::ColumnDesc> columns = {column(SQLT_INTEGER, 4), column(SQLT_LVARCHAR, 100, "lvarchar"),
                                                   column(SQLT_DECIMAL, 12 * 256 + 2), column(SQLT_SET, 300, "set")};
    // The set comes as LVARCHAR text under the default UDT fetch type (SQL_C_CHAR).
    EXPECT_EQ(written(columns), i16(100) + i16(1) + i16(4) + i16(SQLT_INTEGER) + i32(4) + i16(SQLT_LVARCHAR) +
                                    wireText("lvarchar") + wireText("") + i32(100) + i16(SQLT_DECIMAL) + i32(12) +
                                    i16(SQLT_LVARCHAR) + wireText("set") + wireText("") + i32(300));
    stmt_->desc.attr.udt_fetch_type = SQL_C_BINARY;
    EXPECT_EQ(written({column(SQLT_ROW, 20, "row")}),
              i16(100) + i16(1) + i16(1) + i16(SQLT_SENDRECV) + wireText("row") + wireText("") + i32(20));
    stmt_->desc.attr.udt_fetch_type = SQL_C_CHAR;
}

TEST_F(ReturnTypes, BuiltInResultsAndLaterFetchesSendNothing)
{
    EXPECT_EQ(written({column(SQLT_INTEGER, 4), column(SQLT_VARCHAR, 40)}), "");
    EXPECT_EQ(written({column(SQLT_LVARCHAR, 100)}, 6), "");
    // VARCHAR is asked for when the server's capabilities say so.
    conn_.capabilities[1] = 0x04;
    EXPECT_EQ(written({column(SQLT_VARCHAR, 40)}), i16(100) + i16(1) + i16(1) + i16(SQLT_VARCHAR) + i32(40));
    conn_.capabilities[1] = 0;
}

}  // namespace
