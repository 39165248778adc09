// The catalog entry points (narrow, A and W forms of SQLTables, SQLColumns, SQLStatistics,
// SQLSpecialColumns, SQLPrimaryKeys, SQLForeignKeys, SQLTablePrivileges, SQLColumnPrivileges,
// SQLProcedures, SQLProcedureColumns): one frame for all of them, driven by a table that gives each
// function its arguments' kinds, buffers and limits and its required table name.
#include <mutex>
#include <string>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"

using namespace odbc;
using namespace odbc::catalog;

namespace {

// Added to the function number so that the trace tells the W form from the narrow one: SQLTables
// is 54, its W form 5054.
constexpr int kTraceWide = 5000;
// SQLForeignKeys sets this with its six strings. The arrays in Function, Texts and runFunction all
// have this size, so a function with more strings needs a larger value.
constexpr int kMaxArgs = 6;

// A function whose table name is required: which arguments hold it, and what a missing one records
// (for ODBC 2 and ODBC 3 applications).
struct Required {
    // An index into the string arguments. The default -1 turns the check off, which is what an
    // empty {} in a Function entry relies on.
    int first = -1;
    int second = -1;  // SQLForeignKeys: either of two
    int32_t odbc2 = kErrNullArgument;
    int32_t odbc3 = kErrMissingName;
};

// Holds all that differs between the catalog functions, so that runFunction can serve each of
// them. The positions in spec, the order of the strings handed to texts and the indexes that run
// uses on call.copied must agree.
struct Function {
    const char *name;
    int api;
    // Counts the strings only; numeric arguments travel in Texts::options and have no entry here.
    // Entries of spec past this count are not read.
    int args;
    ArgSpec spec[kMaxArgs];
    Required required;
    // Called only after every argument has been converted and copied without error, with the
    // connection's mutex held.
    int16_t (*run)(Call &);
};

// Index 2 is the table name, because the strings come in the order catalog, schema, table.
constexpr Required kTableRequired{2, -1, kErrNullArgument, kErrMissingName};

// The only function with a catalog rule of its own and a value list; its run function gives a
// catalog of "%" a meaning apart from a name. No name is required, since leaving them out is how
// owners and types are enumerated.
const Function kTablesFunction{"SQLTables", SQL_API_SQLTABLES, 4,
                       {{kRuleTablesCatalog, 257, kMaxIdentifier}, {kRuleIdOrPattern, 67, kMaxOwner},
                        {kRuleIdOrPattern, 257, kMaxIdentifier}, {kRuleValueList, 257, kFixed128}},
                       {}, catalog::tables};
const Function kColumnsFunction{"SQLColumns", SQL_API_SQLCOLUMNS, 4,
                        {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrPattern, 67, kMaxOwner},
                         {kRuleIdOrPattern, 257, kMaxIdentifier}, {kRuleIdOrPattern, 257, kMaxIdentifier}},
                        {}, catalog::columns};
// The only function whose limits are all the fixed 128 and not the lengths held by the connection.
const Function kStatisticsFunction{"SQLStatistics", SQL_API_SQLSTATISTICS, 3,
                           {{kRuleIdOrOrdinary, 129, kFixed128}, {kRuleIdOrOrdinary, 129, kFixed128},
                            {kRuleIdOrOrdinary, 129, kFixed128}},
                           kTableRequired, catalog::statistics};
// Schema and table may be patterns here, and the table may be left out, unlike in
// SQLColumnPrivileges.
const Function kTablePrivilegesFunction{"SQLTablePrivileges", SQL_API_SQLTABLEPRIVILEGES, 3,
                                {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrPattern, 67, kMaxOwner},
                                 {kRuleIdOrPattern, 257, kMaxIdentifier}},
                                {}, catalog::tablePrivileges};
// Only the column name may be a pattern; the table is an ordinary name and has to be given.
const Function kColumnPrivilegesFunction{"SQLColumnPrivileges", SQL_API_SQLCOLUMNPRIVILEGES, 4,
                                 {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrOrdinary, 129, kMaxOwner},
                                  {kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrPattern, 257, kMaxIdentifier}},
                                 kTableRequired, catalog::columnPrivileges};
// Does not use kTableRequired because a missing table name records kErrNullArgument for ODBC 3
// applications as well.
const Function kSpecialColumnsFunction{"SQLSpecialColumns", SQL_API_SQLSPECIALCOLUMNS, 3,
                               {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrOrdinary, 129, kMaxOwner},
                                {kRuleIdOrOrdinary, 129, kMaxIdentifier}},
                               {2, -1, kErrNullArgument, kErrNullArgument}, catalog::specialColumns};
const Function kPrimaryKeysFunction{"SQLPrimaryKeys", SQL_API_SQLPRIMARYKEYS, 3,
                            {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrOrdinary, 129, kMaxOwner},
                             {kRuleIdOrOrdinary, 129, kMaxIdentifier}},
                            kTableRequired, catalog::primaryKeys};
// The foreign-key side's schema is limited like the primary-key side's: both are owner names.
const Function kForeignKeysFunction{"SQLForeignKeys", SQL_API_SQLFOREIGNKEYS, 6,
                            {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrOrdinary, 129, kMaxOwner},
                             {kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrOrdinary, 129, kMaxIdentifier},
                             {kRuleIdOrOrdinary, 129, kMaxOwner}, {kRuleIdOrOrdinary, 129, kMaxIdentifier}},
                            {2, 5, kErrNullArgument, kErrMissingName}, catalog::foreignKeys};
// Index 2 is the procedure name here; it may be a pattern or missing, so there is no required
// argument.
const Function kProceduresFunction{"SQLProcedures", SQL_API_SQLPROCEDURES, 3,
                           {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrPattern, 67, kMaxOwner},
                            {kRuleIdOrPattern, 257, kMaxIdentifier}},
                           {}, catalog::procedures};
const Function kProcedureColumnsFunction{"SQLProcedureColumns", SQL_API_SQLPROCEDURECOLUMNS, 4,
                                 {{kRuleIdOrOrdinary, 129, kMaxIdentifier}, {kRuleIdOrPattern, 67, kMaxIdentifier},
                                  {kRuleIdOrPattern, 257, kMaxIdentifier}, {kRuleIdOrPattern, 257, kMaxIdentifier}},
                                 {}, catalog::procedureColumns};

// The identifier and owner limits belong to the connection, so the constant function tables name a
// limit and this turns it into a number for each call.
int32_t limitOf(const DbcBlock *dbc, Limit limit)
{
    switch (limit) {
    case kMaxIdentifier: return dbc->max_ident_len;
    case kMaxOwner: return dbc->max_owner_len;
    case kFixed128: return 128;
    }
    return 0;
}

// The application's arguments of one call, in either form.
struct Texts {
    // Tells what the pointers in text point to. It must match the character type they were built
    // from, because runFunction casts them back by this flag alone.
    bool wide = false;
    const void *text[kMaxArgs] = {};
    // The lengths as the application passed them, so SQL_NTS and other negative values can occur.
    SQLSMALLINT length[kMaxArgs] = {};
    // Options a function does not have stay 0, and they are still traced and handed on as 0.
    uint16_t options[3] = {};
};

// The body of every catalog call: the arguments into the database code set, the required name, the
// copies, then the function itself.
SQLRETURN runFunction(const Function &f, SQLHSTMT hstmt, const Texts &in)
{
    // This has to come before the cast and before any diagnostic: without a valid statement there
    // is nowhere to record an error, so the return code is all the caller gets.
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    DbcBlock *dbc = connectionOf(stmt);
    const int traceId = in.wide ? kTraceWide + f.api : f.api;
    const codeset::CodeSets &sets = codeSetsOf(stmt);

    // Arguments as driver strings, then in the database code set; a length that is no length is handed
    // on as it is, for the copy to refuse.
    std::wstring wide[kMaxArgs];
    // The entries of args point into these strings, so the strings must stay unchanged and alive
    // until the function has run.
    std::string bytes[kMaxArgs];
    Arg args[kMaxArgs];
    // Keeps the first conversion error while the loop goes on, so the trace still shows every
    // argument. It is reported only after the old diagnostics have been cleared.
    int32_t conversion = 0;
    std::wstring traced;
    for (int i = 0; i < f.args; ++i) {
        const SQLSMALLINT length = in.length[i];
        if (i > 0)
            traced += L", ";
        // The entry of args keeps its default state here, which is how the required-name check
        // recognizes a missing argument.
        if (in.text[i] == nullptr) {
            traced += L"(null), " + std::to_wstring(length);
            continue;
        }
        // A length such as -5 does not say where the text ends, so the text is not read and the
        // trace shows a question mark.
        if (length < 0 && length != SQL_NTS) {
            args[i] = Arg{"", length};
            traced += L"?, " + std::to_wstring(length);
            continue;
        }
        // Both forms meet in a driver wide string, so the trace and the step into the database
        // code set need only one version.
        int32_t rc = in.wide ? wideArgument(dbc->wide_form, static_cast<const SQLWCHAR *>(in.text[i]), length, wide[i])
                             : narrowArgument(sets, static_cast<const SQLCHAR *>(in.text[i]), length, wide[i]);
        if (rc == 0)
            rc = codeset::toDatabase(sets, wide[i], bytes[i]);
        if (rc != 0 && conversion == 0)
            conversion = rc;
        traced += L"\"" + wide[i] + L"\", " + std::to_wstring(length);
        // A narrow argument passed with SQL_NTS keeps that length; any other gets its size in
        // bytes after conversion, which can differ from the caller's length. So "%" passed with
        // SQL_NTS arrives with length -3 from the narrow form and with length 1 from the W form,
        // and the functions must accept both.
        const bool keepNts = !in.wide && length == SQL_NTS;
        args[i] = Arg{bytes[i].c_str(), keepNts ? SQL_NTS : static_cast<int32_t>(bytes[i].size())};
    }
    for (uint16_t option : in.options)
        traced += L", " + std::to_wstring(option);
    traceCall(stmt, f.name, traceId, traced);
    // Must stay ahead of the first recordDriverError below, or the new error would be wiped out
    // with the old ones.
    clearDiagnostics(stmt);
    // The same variable goes through the error recording, the copies and the call, and into
    // setInfoReturn at the end.
    int32_t word = 0;
    // Held until the return, so calls on statements of one connection run one after the other. The
    // mutex is recursive, so code reached from here may lock it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    const bool odbc3 = isOdbc3Application(stmt);
    int16_t rc = 0;
    // A conversion error comes before a missing name, and either one keeps the arguments from
    // being copied. With two indexes the name counts as missing only if both are null:
    // SQLForeignKeys accepts a table at 2 or at 5.
    if (conversion != 0) {
        rc = recordDriverError(stmt, conversion, word);
    } else if (f.required.first >= 0 && !args[f.required.first].given() &&
               (f.required.second < 0 || !args[f.required.second].given())) {
        rc = recordDriverError(stmt, odbc3 ? f.required.odbc3 : f.required.odbc2, word);
    } else {
        // The metadata attribute counts when it is set on either the statement or the connection.
        // The copies start empty and are filled in by the loop below.
        Call call{stmt, dbc, odbc3, stmt->desc.attr.metadata_id == SQL_TRUE || dbc->metadata_id == SQL_TRUE, word, args,
                  {}, {in.options[0], in.options[1], in.options[2]}};
        // kindOf takes the call as well as the rule, so the call has to be built first. The loop
        // stops at the first argument that is refused, and the function is then not run.
        for (int i = 0; i < f.args && rc == 0; ++i)
            rc = copyArgument(stmt, args[i], kindOf(call, f.spec[i].rule), f.spec[i].buffer,
                              limitOf(dbc, f.spec[i].limit), call.copied[i], word);
        if (rc == 0) {
            // Set only once all arguments are accepted; a refused call leaves it as it was.
            stmt->used = 1;
            rc = f.run(call);
        }
    }
    // Every path after the handle check ends here, so each traced call also gets a traced return,
    // errors included.
    return traceReturn(stmt, f.name, traceId, setInfoReturn(stmt, rc, word));
}

// Packs the arguments in the order of the lists, which gives them the indexes that spec and
// Required use. Char must be named by the caller, as it cannot be deduced from nested braces. Only
// pointers are stored, so the application's buffers must last through runFunction. The lists may
// hold at most kMaxArgs strings and three options.
template <typename Char>
Texts texts(bool wide, std::initializer_list<std::pair<Char *, SQLSMALLINT>> strings,
            std::initializer_list<uint16_t> options = {})
{
    Texts t;
    t.wide = wide;
    int i = 0;
    for (const auto &[text, length] : strings) {
        t.text[i] = text;
        t.length[i++] = length;
    }
    // Options are counted from 0 again, in an array of their own.
    i = 0;
    for (uint16_t option : options)
        t.options[i++] = option;
    return t;
}

}  // namespace

// Defines the plain name and the A name with the same body, since both take SQLCHAR. The commas
// within params and call do not split the macro's arguments because parentheses enclose them. The
// W forms have other parameter types and are written out.
#define TSN_CATALOG_NARROW_AND_A(name, params, call) \
    extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API name params { return call; } \
    extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API name##A params { return call; }

TSN_CATALOG_NARROW_AND_A(SQLTables,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl, SQLCHAR *y, SQLSMALLINT yl),
                         runFunction(kTablesFunction, h, texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}, {y, yl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s,
                                                        SQLSMALLINT sl, SQLWCHAR *t, SQLSMALLINT tl, SQLWCHAR *y,
                                                        SQLSMALLINT yl)
{
    // The true and SQLWCHAR go together: the flag selects the wide conversion in runFunction and
    // the W number in the trace.
    return runFunction(kTablesFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}, {y, yl}}));
}

// The column name is the fourth string, index 3, and no string is required.
TSN_CATALOG_NARROW_AND_A(SQLColumns,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl, SQLCHAR *n, SQLSMALLINT nl),
                         runFunction(kColumnsFunction, h, texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}, {n, nl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s,
                                                         SQLSMALLINT sl, SQLWCHAR *t, SQLSMALLINT tl, SQLWCHAR *n,
                                                         SQLSMALLINT nl)
{
    return runFunction(kColumnsFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}, {n, nl}}));
}

// The two numbers follow the strings as options 0 and 1; option 2 stays 0.
TSN_CATALOG_NARROW_AND_A(SQLStatistics,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved),
                         runFunction(kStatisticsFunction, h,
                                     texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}}, {unique, reserved})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s,
                                                            SQLSMALLINT sl, SQLWCHAR *t, SQLSMALLINT tl,
                                                            SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return runFunction(kStatisticsFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}}, {unique, reserved}));
}

// Three strings and no options; a null table is let through to the function.
TSN_CATALOG_NARROW_AND_A(SQLTablePrivileges,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl),
                         runFunction(kTablePrivilegesFunction, h, texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl,
                                                                 SQLWCHAR *s, SQLSMALLINT sl, SQLWCHAR *t,
                                                                 SQLSMALLINT tl)
{
    return runFunction(kTablePrivilegesFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}}));
}

// The table at index 2 is required, while a null column name at index 3 is not refused here.
TSN_CATALOG_NARROW_AND_A(SQLColumnPrivileges,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl, SQLCHAR *n, SQLSMALLINT nl),
                         runFunction(kColumnPrivilegesFunction, h,
                                     texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}, {n, nl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl,
                                                                  SQLWCHAR *s, SQLSMALLINT sl, SQLWCHAR *t,
                                                                  SQLSMALLINT tl, SQLWCHAR *n, SQLSMALLINT nl)
{
    return runFunction(kColumnPrivilegesFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}, {n, nl}}));
}

// The type comes first in the signature but is packed as option 0, before scope and nullable. The
// strings therefore still start at index 0, and the required table name stays at index 2.
TSN_CATALOG_NARROW_AND_A(SQLSpecialColumns,
                         (SQLHSTMT h, SQLUSMALLINT type, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl,
                          SQLCHAR *t, SQLSMALLINT tl, SQLUSMALLINT scope, SQLUSMALLINT nullable),
                         runFunction(kSpecialColumnsFunction, h,
                                     texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}}, {type, scope, nullable})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT h, SQLUSMALLINT type, SQLWCHAR *c,
                                                                SQLSMALLINT cl, SQLWCHAR *s, SQLSMALLINT sl,
                                                                SQLWCHAR *t, SQLSMALLINT tl, SQLUSMALLINT scope,
                                                                SQLUSMALLINT nullable)
{
    // The options must keep the narrow form's order, because both forms end in the same run
    // function, which knows them only by position.
    return runFunction(kSpecialColumnsFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}}, {type, scope, nullable}));
}

// The table is required, and which error a null one records depends on the application's ODBC
// version.
TSN_CATALOG_NARROW_AND_A(SQLPrimaryKeys,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                          SQLSMALLINT tl),
                         runFunction(kPrimaryKeysFunction, h, texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {t, tl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s,
                                                             SQLSMALLINT sl, SQLWCHAR *t, SQLSMALLINT tl)
{
    return runFunction(kPrimaryKeysFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {t, tl}}));
}

// The first three strings take indexes 0 to 2 and the other three 3 to 5, so the two table names
// fall on 2 and 5, the pair named in kForeignKeysFunction.
TSN_CATALOG_NARROW_AND_A(SQLForeignKeys,
                         (SQLHSTMT h, SQLCHAR *pc, SQLSMALLINT pcl, SQLCHAR *ps, SQLSMALLINT psl, SQLCHAR *pt,
                          SQLSMALLINT ptl, SQLCHAR *fc, SQLSMALLINT fcl, SQLCHAR *fs, SQLSMALLINT fsl, SQLCHAR *ft,
                          SQLSMALLINT ftl),
                         runFunction(kForeignKeysFunction, h,
                                     texts<SQLCHAR>(false, {{pc, pcl}, {ps, psl}, {pt, ptl}, {fc, fcl}, {fs, fsl},
                                                            {ft, ftl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT h, SQLWCHAR *pc, SQLSMALLINT pcl,
                                                             SQLWCHAR *ps, SQLSMALLINT psl, SQLWCHAR *pt,
                                                             SQLSMALLINT ptl, SQLWCHAR *fc, SQLSMALLINT fcl,
                                                             SQLWCHAR *fs, SQLSMALLINT fsl, SQLWCHAR *ft,
                                                             SQLSMALLINT ftl)
{
    // Six pairs fill the string arrays of Texts completely.
    return runFunction(kForeignKeysFunction, h,
                       texts<SQLWCHAR>(true, {{pc, pcl}, {ps, psl}, {pt, ptl}, {fc, fcl}, {fs, fsl}, {ft, ftl}}));
}

// The third string is the procedure name, yet it takes the same index as a table name elsewhere.
TSN_CATALOG_NARROW_AND_A(SQLProcedures,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *p,
                          SQLSMALLINT pl),
                         runFunction(kProceduresFunction, h, texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {p, pl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLProceduresW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s,
                                                            SQLSMALLINT sl, SQLWCHAR *p, SQLSMALLINT pl)
{
    return runFunction(kProceduresFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {p, pl}}));
}

// The procedure is at index 2 and the column at index 3; either may be null, as nothing is
// required.
TSN_CATALOG_NARROW_AND_A(SQLProcedureColumns,
                         (SQLHSTMT h, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *p,
                          SQLSMALLINT pl, SQLCHAR *n, SQLSMALLINT nl),
                         runFunction(kProcedureColumnsFunction, h,
                                     texts<SQLCHAR>(false, {{c, cl}, {s, sl}, {p, pl}, {n, nl}})))
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT h, SQLWCHAR *c, SQLSMALLINT cl,
                                                                  SQLWCHAR *s, SQLSMALLINT sl, SQLWCHAR *p,
                                                                  SQLSMALLINT pl, SQLWCHAR *n, SQLSMALLINT nl)
{
    // Uses the same Function entry as the narrow form, so rules, buffers and limits cannot drift
    // apart between the two.
    return runFunction(kProcedureColumnsFunction, h, texts<SQLWCHAR>(true, {{c, cl}, {s, sl}, {p, pl}, {n, nl}}));
}
