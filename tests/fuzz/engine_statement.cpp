// Fuzz target for the engine's statement reader: any text is prepared, run with bound inputs and fetched
// on a session whose database holds a table of every column type; the session must answer each with a
// status, never crash or hang.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/sqlcore.h"

namespace {

using tsn::engine::ExecResult;
using tsn::engine::Session;
using tsn::engine::SessionOptions;
using tsn::engine::Value;

constexpr size_t kMaxText = 4096;
// Bounds the fetch loop, so a statement that yields a very long result still ends quickly.
constexpr int kMaxRows = 50;

// Order matters: t comes before u and w, which refer to it, and the inserts come after the tables
// they fill.
const char *const kSchema[] = {
    "create table t ( s serial , c char ( 5 ) , v varchar ( 20 ) , i integer , d decimal ( 8 , 2 ) , "
    "m money , dt date , dtm datetime year to minute , iv interval day ( 3 ) to day , b byte , "
    "primary key ( s ) )",
    "create table u ( k char ( 2 ) references t ( c ) , n smallint check ( n > 0 ) )",
    "create view w as select c , i from t where i > 0 with check option",
    "create table z ( s set ( integer not null ) , l list ( row ( a integer , b varchar ( 5 ) ) not null ) , f boolean )",
    "insert into z values ( SET{1, 2} , LIST{ROW(1, 'ab'), ROW(NULL, NULL)} , 't' )",
    "insert into t ( c , i , d , dt , dtm , iv ) values ( 'a' , 1 , 1.5 , '01/02/2000' , '2024-01-02 03:04' , '7' )",
};

// The session with its data folder, which goes when the process ends.
struct FuzzSession {
    FuzzSession()
    {
        // mkdtemp replaces the X's in place, so folder holds the real directory name afterwards.
        folder = (std::filesystem::temp_directory_path() / "tsn_fuzz_engine_XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            abort();
        SessionOptions options;
        options.dataDir = folder;
        options.user = "fuzz";
        session = std::make_unique<Session>(options);
    }
    ~FuzzSession()
    {
        // The session must go before its folder is removed. Left to member destruction, it would
        // end only after this body, with its files already deleted.
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<Session> session;
};

// One session serves all inputs, and committed changes stay for later ones. An input may close or
// drop the database, so it is reopened here. Only when opening fails is it dropped and rebuilt
// from kSchema.
Session &session()
{
    static FuzzSession holder;
    Session *instance = holder.session.get();
    if (!instance->databaseOpen()) {
        ExecResult result;
        if (!instance->openDatabase("fuzz", false, result).ok()) {
            instance->dropDatabase("fuzz");
            instance->execute("create database fuzz with log");
            for (const char *statement : kSchema)
                instance->execute(statement);
        }
    }
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxText)
        return 0;
    Session &s = session();
    std::string text(reinterpret_cast<const char *>(data), size);
    int id = -1;
    if (!s.prepare(text, id).ok())
        return 0;
    tsn::engine::Statement *statement = s.statement(id);
    const Value inputs[] = {Value::ofText("1"), Value::ofInteger(-3), Value::ofDecimal("2.50"), Value::null()};
    // The four values repeat over the placeholders: with six, they get 1, -3, 2.50, null, 1, -3.
    for (size_t i = 0; i < statement->inputCount(); ++i)
        statement->bind(i, inputs[i % 4]);
    ExecResult result;
    if (statement->execute(result).ok()) {
        std::vector<Value> row;
        bool more = true;
        // Ends at the row limit, when fetch clears more, or on the first failed fetch.
        for (int n = 0; n < kMaxRows && more; ++n)
            if (!statement->fetch(row, more).ok())
                break;
    }
    // The statement pointer is not used after this release. The rollback then keeps a transaction
    // the input left open from reaching the next input.
    s.release(id);
    if (s.inTransaction())
        s.rollbackWork();
    return 0;
}
