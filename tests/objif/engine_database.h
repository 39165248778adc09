/*
 * The database a suite of object-interface tests against the engine works in: its connection
 * information, made once for the suite with the statements that fill it; and a prepared statement's,
 * cursor's or routine manager's parameter set from text.
 */
#ifndef TSN_TESTS_OBJIF_ENGINE_DATABASE_H
#define TSN_TESTS_OBJIF_ENGINE_DATABASE_H

#include <initializer_list>
#include <string>

#include "it.h"

namespace objiftest {

// The connection information of database name on the default server, as the current user.
inline ITDBInfo databaseInfo(const char *name)
{
    return ITDBInfo(name, ITString::Null, ITString::Null, ITString::Null);
}

// Creates database name and runs statements in it, in order: "" when all went, else what failed.
inline std::string makeDatabase(const char *name, std::initializer_list<const char *> statements)
{
    if (databaseInfo(name).CreateDatabase() != 1)
        return std::string("cannot create ").append(name);
    ITConnection conn(databaseInfo(name));
    ITQuery q(conn);
    for (const char *statement : statements) {
        if (q.ExecForStatus(statement) != 1)
            return std::string("cannot run ").append(statement);
    }
    return "";
}

// Sets parameter i of s (a statement, cursor or routine manager) from text, NULL for null: what the
// value answered, -1 when there is no such parameter.
template <class S>
int setParamText(S &s, int i, const char *value)
{
    ITValue *p = s.Param(i);
    if (p == nullptr)
        return -1;
    const int set = value != nullptr ? p->FromPrintable(value) : p->SetNull();
    p->Release();
    return set;
}

} // namespace objiftest

#endif // TSN_TESTS_OBJIF_ENGINE_DATABASE_H
