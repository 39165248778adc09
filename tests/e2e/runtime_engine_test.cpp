// End-to-end test of the runtime's statements on the engine: an embedded-SQL program
// (support/runtime_client.cpp) inserts with host variables, selects into them, fetches a cursor, puts
// rows through an insert cursor and runs a prepared statement, over the pipe to the engine it starts.
#include <sstream>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

std::map<std::string, std::string> linesOf(const std::string &out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

using RuntimeOnEngine = EndToEndTest;

TEST_F(RuntimeOnEngine, StatementsCursorsAndHostVariablesRoundTrip)
{
    writeServer("engine feipcpip &local tsnengine");
    Environment env = environment();
    env["TESSARANSERVER"] = "engine";
    const Outcome outcome = run(TSN_RUNTIME_CLIENT, {}, env);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::map<std::string, std::string> expected = {
        {"create_database", "0"},
        {"create_table", "0"},
        {"insert", "0 serial 1 rows 1"},
        {"insert_null", "0 serial 2"},
        {"select", "0 7 123456 12.34 [hello     ] [world] 45000 2.500000"},
        {"select_null", "0 indicator -1"},
        {"select_none", "100"},
        {"put_open", "0"},
        {"put", "0"},
        {"put_close", "0"},
        {"open", "0"},
        {"fetch", "1:7:hello     ;2:7:null;3:10:put       ;4:11:put       ;5:12:put       ;"},
        {"fetch_end", "100"},
        {"close", "0"},
        {"prepare", "0"},
        {"execute", "0 rows 1"},
        {"missing_table", "-206 [nosuch]"},
        {"close_database", "0"},
    };
    EXPECT_EQ(linesOf(outcome.out), expected) << outcome.out;
    EXPECT_EQ(query(databaseFile("rt"), "select s from t where n = 1"), (std::vector<std::string>{"42"}));
}

} // namespace
} // namespace e2e
