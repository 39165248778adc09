/*
 * demobuild: creates the demonstration database with its fixed schema, adds the catalog table, adds an
 * index and statistics, or drops the database, through the embedded-SQL runtime (which connects to the
 * default server on the first call).
 *
 *   demobuild -{d|b|e|i|l|L} [dbname [logpath]]        (a fourth argument names a dbspace)
 *
 * Writes only diagnostics, to standard error. The exit status carries the final SQL code (see
 * exitStatusOf for how a code becomes a status).
 */
#include <cstdio>
#include <cstring>
#include <span>

#include "errnums.h"
#include "oslib/storedforms/padstr.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace {

constexpr char kUsage[] = "usage: -{d|b|e|i|l|L} [dbname [logpath]]\n";
constexpr char kDefaultDatabase[] = "dodaza_vuzo";
constexpr int kMaxDatabaseName = 40;
constexpr int kMaxLogPath = 127;
constexpr int kMaxDbspace = 19;

// Statement kind word handed to the runtime: views are kind 2, everything else -1.
constexpr int kKindPlain = -1;
constexpr int kKindView = 2;

// A statement whose text never changes. The runtime keeps the statement's type and server id in
// `record` between calls, so each one lives for the whole run.
struct StaticStatement {
    const char *label;
    const char *text;
    int kind = kKindPlain;
    sqstmt record = {};
};

StaticStatement dropDatabase{"drop database", " drop database ?"};
StaticStatement createDatabase{"create database", " create database ?"};
StaticStatement closeDatabase{"close database", nullptr};

StaticStatement schema[] = {
    {"grant resource", " grant resource to public"},
    {"create table",
     " create table customer ( customer_num serial ( 101 ) , fname char ( 15 ) , lname char ( 15 ) , "
     "company char ( 20 ) , address1 char ( 20 ) , address2 char ( 20 ) , city char ( 15 ) , "
     "state char ( 2 ) , zipcode char ( 5 ) , phone char ( 18 ) , primary key ( customer_num ) )"},
    {"create table",
     " create table orders ( order_num serial ( 1001 ) , order_date date , customer_num integer not null , "
     "ship_instruct char ( 40 ) , backlog char ( 1 ) , po_num char ( 10 ) , ship_date date , "
     "ship_weight decimal ( 8 , 2 ) , ship_charge money ( 6 ) , paid_date date , "
     "primary key ( order_num ) , foreign key ( customer_num ) references customer ( customer_num ) )"},
    {"create table",
     " create table manufact ( manu_code char ( 3 ) , manu_name char ( 15 ) , "
     "lead_time interval day ( 3 ) to day , primary key ( manu_code ) )"},
    {"create table",
     " create table stock ( stock_num smallint , manu_code char ( 3 ) , description char ( 15 ) , "
     "unit_price money ( 6 ) , unit char ( 4 ) , unit_descr char ( 15 ) , "
     "primary key ( stock_num , manu_code ) , foreign key ( manu_code ) references manufact )"},
    {"create table",
     " create table items ( item_num smallint , order_num integer , stock_num smallint not null , "
     "manu_code char ( 3 ) not null , quantity smallint check ( quantity >= 1 ) , total_price money ( 8 ) , "
     "primary key ( item_num , order_num ) , foreign key ( order_num ) references orders ( order_num ) , "
     "foreign key ( stock_num , manu_code ) references stock ( stock_num , manu_code ) )"},
    {"create table",
     " create table state ( code char ( 2 ) , sname char ( 15 ) , primary key ( code ) )"},
    {"create table",
     " create table call_type ( call_code char ( 1 ) , code_descr char ( 30 ) , primary key ( call_code ) )"},
    {"create table",
     " create table cust_calls ( customer_num integer , call_dtime datetime year to minute , "
     "user_id char ( 18 ) default user , call_code char ( 1 ) , call_descr char ( 240 ) , "
     "res_dtime datetime year to minute , res_descr char ( 240 ) , "
     "primary key ( customer_num , call_dtime ) , "
     "foreign key ( customer_num ) references customer ( customer_num ) , "
     "foreign key ( call_code ) references call_type ( call_code ) )"},
    {"create view",
     " create view custview ( firstname , lastname , company , city ) as select fname , lname , company , "
     "city from customer where city = \"Redwood City\" with check option",
     kKindView},
    {"create view",
     " create view someorders ( custnum , ocustnum , newprice ) as select orders . order_num , "
     "items . order_num , items . total_price * 1.5 from orders , items where "
     "orders . order_num = items . order_num and items . total_price > 100.00",
     kKindView},
    {"grant", " grant delete, insert, select, update on custview to public"},
};

StaticStatement createCatalog{
    "create table",
    " create table catalog ( catalog_num serial ( 10001 ) , stock_num smallint not null , "
    "manu_code char ( 3 ) not null , cat_descr text , cat_picture byte , cat_advert varchar ( 255 , 65 ) , "
    "primary key ( catalog_num ) , foreign key ( stock_num , manu_code ) references stock )"};
StaticStatement createZipIndex{"create index", " create index zip_ix on customer ( zipcode )"};
StaticStatement updateStatistics{"update statistics", " update statistics"};

// The one run's working buffers and the label of the last runtime call made.
struct Run {
    char function = 0;
    int argumentCount = 0;
    char database[kMaxDatabaseName + 1] = {};
    char logPath[kMaxLogPath + 1] = {};
    char dbspace[kMaxDbspace + 1] = {};
    const char *label = "";
};

// Runs a static statement, with the database name as its one input when `withName` is set.
// Returns true when the run may go on (no negative SQLCODE).
bool runStatic(Run &run, StaticStatement &statement, bool withName = false)
{
    run.label = statement.label;
    char *texts[] = {const_cast<char *>(statement.text), nullptr};
    sqlvar_struct nameItem = {};
    nameItem.sqltype = CTYPE_CHAR;
    nameItem.sqllen = sizeof run.database;
    nameItem.sqldata = run.database;
    sqli_stmt(1, &statement.record, texts, withName ? 1 : 0, withName ? &nameItem : nullptr, nullptr,
              nullptr, nullptr, nullptr, statement.kind, 0, 0);
    return SQLCODE >= 0;
}

bool runAll(Run &run, std::span<StaticStatement> statements)
{
    for (StaticStatement &statement : statements) {
        if (!runStatic(run, statement))
            return false;
    }
    return true;
}

bool openDatabase(Run &run)
{
    run.label = "database";
    sqli_db_open(run.database, 0);
    return SQLCODE >= 0;
}

void closeTheDatabase(Run &run)
{
    run.label = closeDatabase.label;
    sqli_db_close();
}

// PREPAREs a CREATE DATABASE text built at run time under `name`, then looks the statement up and
// EXECUTEs it.
bool prepareAndExecute(Run &run, const char *name, const char *text)
{
    run.label = "prepare create database";
    sqli_prep(1, name, text, nullptr, nullptr, kKindPlain, 0, 0);
    if (SQLCODE < 0)
        return false;
    run.label = "execute create database";
    sqcursor *statement = sqli_curs_locate(1, name, SQLI_LOCATE_STATEMENT | SQLI_LOCATE_CHECKED |
                                                        SQLI_LOCATE_KEEPCASE);
    sqli_exec(1, statement, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    return SQLCODE >= 0;
}

// Creates the database in the form the function code asks for. The longest text these pieces can make
// is 199 characters, well inside the buffer.
bool create(Run &run)
{
    const bool inDbspace = run.argumentCount == 4;
    if (run.function == 'b' && !inDbspace)
        return runStatic(run, createDatabase, true);

    char text[256];
    stcopy("create database ", text);
    stcat(run.database, text);
    const char *name = nullptr;
    switch (run.function) {
    case 'b':
        stcat(" in ", text);
        stcat(run.dbspace, text);
        stcat(";", text);
        name = "cdwid";
        break;
    case 'l':
        if (inDbspace) {
            stcat(" in ", text);
            stcat(run.dbspace, text);
        }
        stcat(" with log;", text);
        name = "cdwlp";
        break;
    default: /* 'L' */
        stcat(" with log in '", text);
        stcat(run.logPath, text);
        stcat("';", text);
        name = "cdwlip";
        break;
    }
    return prepareAndExecute(run, name, text);
}

void perform(Run &run)
{
    switch (run.function) {
    case 'd':
        runStatic(run, dropDatabase, true);
        if (sqlca.sqlcode == errnum::kNoSuchDatabase)
            sqlca.sqlcode = 0; // dropping what is not there is what was asked
        return;
    case 'b':
    case 'l':
    case 'L':
        if (create(run) && runAll(run, schema))
            closeTheDatabase(run);
        return;
    case 'e':
        if (openDatabase(run) && runStatic(run, createCatalog))
            closeTheDatabase(run);
        return;
    case 'i':
        if (openDatabase(run) && runStatic(run, createZipIndex) && runStatic(run, updateStatistics))
            closeTheDatabase(run);
        return;
    }
}

int usage()
{
    std::fputs(kUsage, stderr);
    return -1;
}

// Checks the command line and fills the buffers; returns 0, or the status to exit with.
int parseCommandLine(int argc, char **argv, Run &run)
{
    run.argumentCount = argc - 1;
    if (run.argumentCount < 1 || run.argumentCount > 4 || argv[1][0] != '-')
        return usage();

    const char *database = run.argumentCount >= 2 ? argv[2] : kDefaultDatabase;
    if (stleng(database) > kMaxDatabaseName) {
        std::fprintf(stderr, "database name '%s' too long, maximum allowed is %d\n", database,
                     kMaxDatabaseName);
        return -1;
    }
    stcopy(database, run.database);
    if (run.argumentCount == 3) {
        if (stleng(argv[3]) > kMaxLogPath)
            return usage();
        stcopy(argv[3], run.logPath);
    }
    if (run.argumentCount == 4) {
        if (stleng(argv[4]) > kMaxDbspace)
            return usage();
        stcopy(argv[4], run.dbspace);
    }

    run.function = argv[1][1];
    if (run.function == '\0' || std::strchr("dbeilL", run.function) == nullptr) {
        std::fprintf(stderr, "unknown function code -%c\n", run.function);
        return -1;
    }
    // -L builds its statement from the log path, which only a three-argument command line gives.
    if (run.function == 'L' && run.argumentCount != 3)
        return usage();
    return 0;
}

// The system keeps only the low 8 bits of an exit status. A code that is not 0 but whose low byte is 0
// (for example -256) would read as success, so such codes exit with 1 instead.
int exitStatusOf(int code)
{
    if (code != 0 && (code & 0xFF) == 0)
        return 1;
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    Run run;
    if (int status = parseCommandLine(argc, argv, run); status != 0)
        return exitStatusOf(status);

    perform(run);

    if (sqlca.sqlcode != 0)
        std::fprintf(stderr, "following %s sqlcode %ld, isam code %ld.\n", run.label,
                     static_cast<long>(sqlca.sqlcode), static_cast<long>(sqlca.sqlerrd[1]));
    return exitStatusOf(sqlca.sqlcode);
}
