/*
 * Schema statements of several sessions on one database at the same moment: each session's tables,
 * constraints, indexes and views are made, and the ids the catalog hands out stay unique.
 */
#include <barrier>
#include <set>
#include <thread>

#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

class ConcurrentSchemaTest : public EngineTest {};

constexpr int kSessions = 8;
constexpr int kRounds = 4;

TEST_F(ConcurrentSchemaTest, SessionsMakingSchemaAtOnceAllSucceedWithUniqueIds)
{
    run("create database shared");
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(newSession());
        run("database shared", sessions.back().get());
    }
    // Each round, every session makes one object of each kind at the same moment as the others.
    std::barrier start(kSessions);
    std::vector<std::vector<std::string>> failures(kSessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                std::string t = "t";
                t.append(std::to_string(i)).append("_").append(std::to_string(round));
                const std::vector<std::string> statements = {
                    std::string("create table ").append(t).append(
                        " ( id integer , code char ( 4 ) not null , unique ( code ) , primary key ( id ) )"),
                    std::string("create index ").append(t).append("_code on ").append(t).append(" ( code desc )"),
                    std::string("create table ").append(t).append("_child ( id integer references ").append(t).append(
                        " , n smallint check ( n > 0 ) )"),
                    std::string("create view ").append(t).append("_view as select id , code from ").append(t),
                };
                for (const std::string &text : statements) {
                    start.arrive_and_wait();
                    ExecResult result;
                    Status s = sessions[static_cast<size_t>(i)]->execute(text, result);
                    if (!s.ok())
                        failures[static_cast<size_t>(i)].push_back(
                            std::string(text).append(" -> ").append(std::to_string(s.code)).append(" ").append(s.param));
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &failed : failures)
        EXPECT_TRUE(failed.empty()) << failed.front();

    run("database shared");
    const auto tables = query("select tabid from systables where tabid >= 100");
    EXPECT_EQ(tables.size(), static_cast<size_t>(kSessions * kRounds * 3));
    std::set<int64_t> tabids;
    for (const auto &row : tables)
        tabids.insert(row[0].integer);
    EXPECT_EQ(tabids.size(), tables.size());
    const auto constraints = query("select constrid from sysconstraints c , systables t where c.tabid = t.tabid "
                                   "and t.tabid >= 100");
    // Each round's parent has a primary and a unique key, its child a reference and a check.
    EXPECT_EQ(constraints.size(), static_cast<size_t>(kSessions * kRounds * 4));
    std::set<int64_t> constrids;
    for (const auto &row : constraints)
        constrids.insert(row[0].integer);
    EXPECT_EQ(constrids.size(), constraints.size());
}

} // namespace
} // namespace tsn::engine::testing
