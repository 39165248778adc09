// Two connections to the engine for the XA-style cursor unit's tests, and the statements, cursors and XA
// requests the tests drive through the runtime.
#ifndef TSN_TESTS_VARIANTS_XACURSOR_FIXTURE_H
#define TSN_TESTS_VARIANTS_XACURSOR_FIXTURE_H

#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"
#include "sqlhdr.h"
#include "sqli/outcomes/sqlitcb.h"

namespace xacursor {

// A statement run at once on the current connection: SQLCODE.
int statement(const std::string &text);
// A cursor located and declared on a statement text, or nullptr.
sqcursor *declare(const std::string &name, const std::string &text);
// OPEN of a cursor without input values: SQLCODE.
int open(sqcursor *cursor);
// FETCH NEXT of one INTEGER column: SQLCODE; the value in *value.
int fetchNumber(sqcursor *cursor, int *value);
// PUT of one INTEGER value: SQLCODE.
int putNumber(sqcursor *cursor, int value);
// The number of rows of t on the current connection that meet the condition, or -1.
int countWhere(const std::string &condition);
// The record is on the process's list of statements and cursors.
bool onList(const sqcursor *record);
// Makes the named connection current: SQLCODE.
int use(const char *name);

// An XA transaction id with the given global part.
sq_xid xid(const std::string &global);
// One XA request on the current connection, sent and answered as the XA library of a transaction
// manager does it: the XA code of the answer, or -100 when the reply is not an XA answer.
int xaText(int code, const std::string &text, int flags);
int xaBranch(int code, const sq_xid &branch, int flags);

class TwoConnections : public e2e::EndToEndTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<e2e::TcpEngine> engine_;
};

}  // namespace xacursor

#endif
