// DECIMAL and MONEY arithmetic of the engine, read through the driver by pyodbc, against Python's own
// decimal arithmetic: literals, columns, sums and averages come out exact, and comparisons of decimal
// results with literals, integers and columns hold as the values compare.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/odbc/clients_fixture.h"
#include "e2e/e2e_fixture.h"

namespace {

using odbctest::DriverClients;

// Writes a Python script into the test's directory, runs it against a started engine and judges it
// by its exit status and the mismatch count it prints. The script computes each expected value
// with Python's decimal module and sends the same expression to the engine as SQL. It gathers
// disagreements in a list instead of stopping at the first, so a failing run shows them together
// in the message.
TEST_F(DriverClients, PyodbcDecimalArithmeticMatchesPythonsDecimal)
{
    // Only the interpreter is looked for. A Python without pyodbc fails at the import, and so at
    // the status check below.
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/decimals.py";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it runs. In the comparisons, "+ 0" makes the left side a computed result, and the regular
    // expression wraps each number in D("..."), so that 0.1 * 3 equals 0.3, which binary doubles
    // would deny. Row 7 holds a = 0.7003 and m = 12.99: it alone meets a + 0.0997 = 0.8, and m -
    // 0.99 in (1, 2, 3) picks ids 18, 17 and 16.
    std::ofstream(script) << R"py(import decimal, operator, pyodbc, re
from decimal import Decimal as D
decimal.getcontext().prec = 32
c = pyodbc.connect('DSN=tsn', autocommit=True)
c.execute('create table amounts (id integer, a decimal(16,4), m money(14,2))')
pairs = [('0.10', '0.2'), ('1.1', '1.1'), ('123456.789', '0.001'), ('-0.3', '0.1'), ('99999999.99', '0.01'),
         ('0.0001', '3'), ('12345678901234567.89', '0.01'), ('2.5', '-4')]
ops = [('+', operator.add), ('-', operator.sub), ('*', operator.mul)]
bad = []
for a, b in pairs:
    for symbol, op in ops:
        got = c.execute('select %s %s %s from systables where tabid = 1' % (a, symbol, b)).fetchone()[0]
        want = op(D(a), D(b))
        if D(str(got)) != want:
            bad.append('%s %s %s = %s, not %s' % (a, symbol, b, got, want))
# Comparisons of decimal results with literals, integers and each other, whatever fits a double.
tests = [('<', operator.lt), ('=', operator.eq), ('>', operator.gt), ('>=', operator.ge)]
for a, b in pairs + [('1.0 / 3', '1'), ('0.1 * 3', '0.3'), ('12345678901234567.89 + 0.01', '12345678901234568'),
                     ('99999999999999999998 + 1', '100000000000000000000')]:
    for symbol, op in tests:
        sql = 'select count(*) from systables where tabid = 1 and %s + 0 %s %s' % (a, symbol, b)
        got = c.execute(sql).fetchone()[0]
        want = op(eval(re.sub(r'[0-9.]+', lambda n: 'D("%s")' % n.group(0), a)), D(b))
        if bool(got) != want:
            bad.append('%s gives %s' % (sql, got))
rows = [(i, D('0.1') * i + D('0.0003'), D('19.99') - i) for i in range(1, 40)]
c.cursor().executemany('insert into amounts values (?, ?, ?)', rows)
checks = [('select sum(a) from amounts', sum(r[1] for r in rows)),
          ('select sum(m) from amounts', sum(r[2] for r in rows)),
          ('select sum(a * m) from amounts', sum(r[1] * r[2] for r in rows)),
          ('select a + m from amounts where id = 7', rows[6][1] + rows[6][2]),
          ('select count(*) from amounts where a + 0.0997 = 0.8', 1),
          ('select count(*) from amounts where a > m / 10', sum(1 for r in rows if r[1] > r[2] / 10)),
          ('select count(*) from amounts where a * 10 > id', sum(1 for r in rows if r[1] * 10 > r[0])),
          ('select count(*) from amounts where m - 0.99 in (1, 2, 3)', sum(1 for r in rows if r[2] - D('0.99') in (1, 2, 3))),
          ('select count(*) from amounts where a in (select a + 0 from amounts)', len(rows)),
          ('select count(*) from amounts where a / 7 between 0.1 and 0.2', sum(1 for r in rows if D('0.1') <= r[1] / 7 <= D('0.2')))]
for sql, want in checks:
    got = c.execute(sql).fetchone()[0]
    if D(str(got)) != want:
        bad.append('%s = %s, not %s' % (sql, got, want))
# A quotient has as many digits as the library keeps (32): it may differ in the last one.
got = c.execute('select avg(m) from amounts').fetchone()[0]
if abs(D(str(got)) - sum(r[2] for r in rows) / len(rows)) > D('1e-25'):
    bad.append('avg(m) = %s' % got)
print('mismatches', len(bad))
for line in bad:
    print(line)
)py";
    const e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    // Catches a script that broke off, such as on a failed connection or an SQL error, which
    // Python ends with a non-zero status.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Mismatches leave the exit status at 0, so the printed count has to be checked as well.
    EXPECT_NE(outcome.out.find("mismatches 0\n"), std::string::npos) << outcome.out << outcome.err;
}

} // namespace
