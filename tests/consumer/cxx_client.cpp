// A small application of the C++ interface, built against an installed tree only: it counts the
// placeholders of a statement text and has the interface raise one of its own errors, whose text comes
// from the tree's message files, to a callback; prints "placeholders <n>" and "error <text>". Given a
// database name, it then creates that database with a log on the default server, stores a row with a SET
// column in a transaction it rolls back and another in one it commits, reads the table back row by row
// and prints "row <n> <set>" for each (the set in its text form, set{"3","4"}); then stores a row through a
// prepared INSERT whose VARCHAR, SET, LIST and row parameters are typed by the server and set from text,
// and prints "kinds" with the row read back; any failure prints the step and exits 1.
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

// Each parameter of a prepared INSERT is given the text of its value; the row read back prints the same.
static int storeFromText(ITConnection &conn)
{
    ITQuery q(conn);
    if (q.ExecForStatus("create table kinds (v varchar(20), s set(integer not null), "
                        "l list(varchar(10) not null), r row(a integer, b varchar(10)))") != 1)
        return failed("create table kinds");
    const char *given[] = {"twenty characters ok", "set{\"3\",\"1\"}", "list{\"b\",\"a\",\"b\"}",
                           "row(\"7\", \"seven\")"};
    ITStatement s(conn);
    if (s.Prepare("insert into kinds values (?, ?, ?, ?)") != 1 || s.NumParams() != 4)
        return failed("prepare insert");
    for (int i = 0; i < 4; ++i) {
        ITValue *p = s.Param(i);
        const int set = p != nullptr ? p->FromPrintable(given[i]) : 0;
        if (p != nullptr)
            p->Release();
        if (set != 1)
            return failed(given[i]);
    }
    if (s.Exec() != 1 || s.RowCount() != 1) {
        std::printf("%s %ld\n", s.ErrorText().Data() != nullptr ? s.ErrorText().Data() : "", s.RowCount());
        return failed("insert");
    }
    ITRow *row = q.ExecOneRow("select v, s, l, r from kinds");
    if (row == nullptr)
        return failed("select kinds");
    std::printf("kinds");
    for (long i = 0; i < 4; ++i) {
        ITValue *v = row->Column(i);
        std::printf(" %s", v->Printable().Data());
        v->Release();
    }
    std::printf("\n");
    row->Release();
    return 0;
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
    if (q.Error())
        return failed("fetch");
    return storeFromText(conn);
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
