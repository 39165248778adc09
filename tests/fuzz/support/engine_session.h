// The engine session of a fuzz target that runs statements: one per process, on a database named "fuzz"
// made once in the scratch folder (in memory where the system has it) from the target's schema, and the
// run of one statement the way a client drives it (prepare, bind, execute, a bounded fetch, release).
// Include it once per target: it sets the target's sanitizer defaults (short_quarantine.h).
#ifndef TSN_TESTS_FUZZ_ENGINE_SESSION_H
#define TSN_TESTS_FUZZ_ENGINE_SESSION_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlcore.h"
#include "fuzz/support/scratch_folder.h"
#include "fuzz/support/short_quarantine.h"

// What the database of a target holds: how it is created and the statements that fill it.
struct EngineSchema {
    const char *create;                   // "create database fuzz ..."
    std::vector<const char *> statements; // run in order after the create
};

// The session, with the database "fuzz" current. An input may have closed or dropped it: the database is
// opened again, or made again when it is gone. Any transaction an input left open is rolled back.
inline tsn::engine::Session &engineSession(const EngineSchema &schema)
{
    static tsn::engine::Session *session = [] {
        tsn::engine::SessionOptions options;
        options.dataDir = scratchFolder();
        options.user = "fuzz";
        // Never freed: the scratch folder's exit handler removes the files after the last input.
        return new tsn::engine::Session(options);
    }();
    if (session->inTransaction())
        session->rollbackWork();
    if (!session->databaseOpen()) {
        tsn::engine::ExecResult result;
        if (!session->openDatabase("fuzz", false, result).ok()) {
            session->dropDatabase("fuzz", result);
            session->execute(schema.create);
            for (const char *statement : schema.statements)
                session->execute(statement);
        }
    }
    return *session;
}

// Prepares text, binds inputs to its placeholders in turn (round the list), runs it and fetches at most
// maxRows rows; every failure simply ends the run.
inline void runStatement(tsn::engine::Session &session, std::string_view text,
                         const std::vector<tsn::engine::Value> &inputs = {}, int maxRows = 50)
{
    int id = -1;
    if (!session.prepare(text, id).ok())
        return;
    tsn::engine::Statement *statement = session.statement(id);
    for (size_t i = 0; i < statement->inputCount() && !inputs.empty(); ++i)
        statement->bind(i, inputs[i % inputs.size()]);
    tsn::engine::ExecResult result;
    if (statement->execute(result).ok()) {
        std::vector<tsn::engine::Value> row;
        bool more = true;
        for (int n = 0; n < maxRows && more; ++n)
            if (!statement->fetch(row, more).ok())
                break;
    }
    session.release(id);
}

#endif // TSN_TESTS_FUZZ_ENGINE_SESSION_H
