// A small application of the C++ interface, built against an installed tree only: it counts the
// placeholders of a statement text and has the interface raise one of its own errors, whose text comes
// from the tree's message files, to a callback; prints "placeholders <n>" and "error <text>". Given a
// database name, it then creates that database with a log on the default server, stores a row with a SET
// column in a transaction it rolls back and another in one it commits, reads the table back row by row
// and prints "row <n> <set>" for each (the set in its text form, set{"3","4"}); any failure prints the step and exits 1.
#include <cstdio>

#include "it.h"

static ITCallbackResult show(const ITErrorManager &manager, void *, long)
{
    std::printf("error %s\n", manager.ErrorText().Data());
    return 1;
}

static int failed(const char *step)
{
    std::printf("failed: %s\n", step);
    return 1;
}

static int storeAndRead(const char *database)
{
    const ITDBInfo info(database, ITString::Null, ITString::Null, ITString::Null);
    if (ITDBInfo(info).CreateDatabase(MI_DB_LOG) != 1)
        return failed("create database");
    ITConnection conn(info);
    if (conn.Open() != 1)
        return failed("open");
    ITQuery q(conn);
    if (q.ExecForStatus("create table t (n integer, s set(integer not null))") != 1)
        return failed("create table");
    const struct {
        const char *insert;
        ITConnection::ITTransactionState end;
    } transactions[] = {{"insert into t values (1, SET{1, 2})", ITConnection::ITTransRollback},
                        {"insert into t values (2, SET{3, 4})", ITConnection::ITTransCommit}};
    for (const auto &t : transactions) {
        if (conn.SetTransaction(ITConnection::ITTransActive) != 1 || q.ExecForStatus(t.insert) != 1 ||
            conn.SetTransaction(t.end) != 1)
            return failed(t.insert);
    }
    if (q.ExecForIteration("select n, s from t order by n") != 1)
        return failed("select");
    while (ITRow *row = q.NextRow()) {
        ITValue *n = row->Column(0L);
        ITValue *s = row->Column(1L);
        std::printf("row %s %s\n", n->Printable().Data(), s->Printable().Data());
        s->Release();
        n->Release();
        row->Release();
    }
    return q.Error() ? failed("fetch") : 0;
}

int main(int argc, char **argv)
{
    const ITString text("select ? from t where a = '?'");
    std::printf("placeholders %d\n", itCountQuestionMarks(text));
    ITLocale *locale = const_cast<ITLocale *>(ITLocale::Current());
    locale->AddCallback(show, nullptr);
    locale->DispatchError(-49894);
    locale->DelCallback(show, nullptr);
    const int status = argc > 1 ? storeAndRead(argv[1]) : 0;
    itLocaleRelease();
    return status;
}
