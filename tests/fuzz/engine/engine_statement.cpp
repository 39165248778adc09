// Fuzz target for the engine's statement reader: any text is prepared, run with bound inputs and fetched
// on a session whose database holds a table of every column type; the session must answer each with a
// status, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sqlcore.h"
#include "fuzz/support/engine_session.h"

namespace {

using tsn::engine::Value;

constexpr size_t kMaxText = 4096;

const EngineSchema kSchema = {
    "create database fuzz with log",
    {
        "create table t ( s serial , c char ( 5 ) , v varchar ( 20 ) , i integer , d decimal ( 8 , 2 ) , "
        "m money , dt date , dtm datetime year to minute , iv interval day ( 3 ) to day , b byte , "
        "primary key ( s ) )",
        "create table u ( k char ( 2 ) references t ( c ) , n smallint check ( n > 0 ) )",
        "create view w as select c , i from t where i > 0 with check option",
        "create table z ( s set ( integer not null ) , l list ( row ( a integer , b varchar ( 5 ) ) not null ) , f boolean )",
        "insert into z values ( SET{1, 2} , LIST{ROW(1, 'ab'), ROW(NULL, NULL)} , 't' )",
        "insert into t ( c , i , d , dt , dtm , iv ) values ( 'a' , 1 , 1.5 , '01/02/2000' , '2024-01-02 03:04' , '7' )",
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxText)
        return 0;
    static const std::vector<Value> inputs = {Value::ofText("1"), Value::ofInteger(-3), Value::ofDecimal("2.50"),
                                              Value::null()};
    runStatement(engineSession(kSchema), std::string(reinterpret_cast<const char *>(data), size), inputs);
    return 0;
}
