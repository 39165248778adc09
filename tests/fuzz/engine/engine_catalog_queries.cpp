// Fuzz target for the engine's catalog queries: the first byte picks one of the catalog query texts the
// ODBC driver sends, and the rest of the input is split at NUL bytes into the owner, table and column
// patterns put into it (quotes doubled, as the driver puts them); with the first byte's high bit the rest
// runs as a statement of its own, through the dialect's older forms (qualifiers, OUTER, substrings).
// Every text must run or be refused, never crash or hang, and the catalog must stay readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sqlcore.h"
#include "fuzz/support/engine_session.h"

namespace {

constexpr size_t kMaxText = 4096;

const EngineSchema kSchema = {
    "create database fuzz",
    {
        "create table customer ( customer_num serial , fname char ( 15 ) default 'x' , primary key ( customer_num ) )",
        "create table orders ( order_num serial , customer_num integer , foreign key ( customer_num ) references customer )",
        "create index zip_ix on customer ( fname desc )",
        "create view cv as select fname from customer",
        "grant select ( fname ) , update on customer to bob with grant option",
    },
};

// "%o" owner, "%t" table, "%c" column pattern.
const char *const kTexts[] = {
    " select '2', owner, tabname, 'TABLE', '2' from tessaran.systables t where t.tabid > 99 and t.tabtype = 'T' "
    " and t.owner like '%o'  and t.tabname like '%t' union select '3', owner, tabname, 'VIEW', '3' from "
    "tessaran.systables t where t.tabid > 99 and t.tabtype = 'V'  order by 4, 1, 2, 3 ",
    " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' "
    ",d.default,14,15,16,c.colno,18, c.extended_id  from tessaran.systables t, OUTER tessaran.sysdefaults d, "
    "tessaran.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner like '%o'"
    " and t.tabname like '%t'  and c.colname like '%c'  order by 1, 2, 3, 7 ",
    " select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, 1, c.colname, i.part1, ' ', ' ', "
    "'F' from tessaran.systables t, tessaran.sysindexes i, tessaran.syscolumns c where t.tabid = i.tabid and "
    "c.tabid = i.tabid and c.colno = ABS(i.part1)  and t.tabname like '%t'  order by 4 desc, 7, 5, 6, 8 ",
    "select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'SELECT',ta.tabauth[1,1] from "
    "tessaran.systables t,tessaran.systabauth ta,tessaran.syscolumns c where t.tabid=ta.tabid and t.tabid=c.tabid and "
    "(ta.tabauth[1,1]='S' or ta.tabauth[1,1]='s') and not exists (select 1 from tessaran.syscolauth sca where "
    "t.tabid=sca.tabid and sca.colno=c.colno and (sca.colauth[1,1]='S' or sca.colauth[1,1]='s')) and "
    "t.owner='%o' and t.tabname='%t' and c.colname like '%c' order by 1,2,3,4,5,6",
    "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from tessaran.sysprocedures p  where p.owner like '%o' "
    " and  p.procname like '%t'  order by 1, 2, 3 ",
    "select count(*) from fuzz:tessaran.syssyntable t,  fuzz:tessaran.systables c where c.tabid = t.tabid and "
    "c.tabname like '%t'",
};

std::string quoted(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

std::string fill(const char *text, const std::vector<std::string> &patterns)
{
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 'o' || p[1] == 't' || p[1] == 'c')) {
            const size_t slot = p[1] == 'o' ? 0 : p[1] == 't' ? 1 : 2;
            out += quoted(slot < patterns.size() ? patterns[slot] : "%");
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxText)
        return 0;
    tsn::engine::Session &s = engineSession(kSchema);
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((data[0] & 0x80) != 0) {
        runStatement(s, rest);
    } else {
        std::vector<std::string> patterns(1);
        for (char c : rest) {
            if (c == '\0')
                patterns.emplace_back();
            else
                patterns.back() += c;
        }
        runStatement(s, fill(kTexts[data[0] % (sizeof kTexts / sizeof kTexts[0])], patterns));
    }
    // The catalog stays whole: every system table still answers.
    runStatement(s, "select count(*) from systables t, syscolumns c, sysindexes i where t.tabid = c.tabid and t.tabid = i.tabid");
    return 0;
}
