/*
 * The functions and collations the engine installs on every SQLite connection it opens.
 *
 * Functions (used by the SQL the dialect layer writes): tsn_user() the session's user (DEFAULT USER,
 * USER), tsn_today() today's day count (TODAY), tsn_current(qualifier) the current time as DATETIME
 * text (CURRENT), tsn_valid(value, type code, length) the value check of a typed column (1 when the
 * value reads in its type; else 0 with the conversion error kept for the statement's report),
 * tsn_stored(value, type code, length) the value in the stored form of a column of that type (the
 * value itself when it does not read in the type), tsn_note_serial(value, size) the SERIAL number of an
 * inserted row, tsn_count_row() a row written through a view, tsn_refuse(error) a literal that does not
 * read in its column's type (fails the statement with that error); filetoblob(path, 'client') and
 * filetoclob(path, 'client') the content of a client file as BYTE or TEXT, lotofile(value, path,
 * 'client') the value written to a client file (its name the result); tsn_cast, tsn_coll_equal and
 * tsn_coll_in, the casts and comparisons of collsql.h. TODAY is given in a DATE column's stored form. Collation: tsn_char (CHAR of files made before CHAR took SQLite's RTRIM).
 */
#ifndef TSN_ENGINE_SQLFUNCTIONS_H
#define TSN_ENGINE_SQLFUNCTIONS_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine/session/interrupt.h"
#include "engine/session/textrules.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

// What the functions report to the session that runs a statement.
struct ConnectionContext {
    std::string user;
    int pendingConversion = 0; // conversion error of the last failed tsn_valid
    bool serialNoted = false;
    int64_t lastSerial = 0;
    bool serial8 = false;
    int64_t viewRows = 0;
    ClientFiles *clientFiles = nullptr; // where the file functions reach the client's files
    Status functionError;               // why a file function failed: what the statement reports
    InterruptSource *interrupts = nullptr; // tells whether the client asked to stop the running statement
    sqlite3 *watched = nullptr;            // the connection whose statements it stops (interrupt.cpp)
    TextRules textRules;                   // texts longer than their column, in the open database

    void beginStatement()
    {
        functionError = Status::success();
        pendingConversion = 0;
        serialNoted = false;
        lastSerial = 0;
        serial8 = false;
        viewRows = 0;
    }
};

// Sets a function's result to a value in its stored form.
struct StoredValue;
void resultOfStored(sqlite3_context *call, const StoredValue &stored);

// Installs the functions and the collation factory on db; context must outlive db. An SQLite code.
int installFunctions(sqlite3 *db, ConnectionContext *context);

} // namespace tsn::engine

#endif // TSN_ENGINE_SQLFUNCTIONS_H
