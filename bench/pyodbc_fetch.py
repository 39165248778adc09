"""The reading loop of bench_pyodbc_fetch, run in Debian's Python with python3-pyodbc.

    pyodbc_fetch.py <connection text> <rows> <fetchmany size>
    pyodbc_fetch.py --no-database <rows> <fetchmany size>

Executes "select i, c, d, dt from t" and calls fetchmany until it comes back empty, touching every value
of every row as a program would; prints the rows read and the sum of their keys. With --no-database the
same loop runs over one batch of rows made in Python, handed out again for each fetchmany, so that the
interpreter's own share of the loop (and of starting and importing pyodbc) can be told from the drivers'.

With TSN_BENCH_PYODBC_STRETCH=<n> a second line gives the thread's CPU time per row (microseconds) of each
stretch of n fetchmany calls: a child that is slow throughout tells a cost of its own (its layout, its
path) from one slowed for a while by something outside it.
"""
import datetime
import decimal
import os
import sys
import time

import pyodbc


def read_all(fetchmany):
    rows = 0
    key_sum = 0
    name_chars = 0
    while True:
        batch = fetchmany()
        if not batch:
            break
        for row in batch:
            key_sum += row[0]
            name_chars += len(row[1])
            if row[2] is None or row[3] is None:
                raise SystemExit("a NULL where the table has none")
        rows += len(batch)
    return rows, key_sum


def database_batches(connect, size):
    connection = pyodbc.connect(connect)
    cursor = connection.cursor()
    cursor.execute("select i, c, d, dt from t")
    return lambda: cursor.fetchmany(size)


def interpreter_batches(total, size):
    batch = [(n, "name %d" % n, decimal.Decimal("%d.%02d" % (n, n % 100)), datetime.date(2000, 1, 1 + n % 28))
             for n in range(1, size + 1)]
    left = [total]

    def fetchmany():
        count = min(size, left[0])
        left[0] -= count
        return batch[:count]
    return fetchmany


def noting_stretches(fetchmany, stretch, marks):
    """fetchmany that notes the thread's CPU time and the rows read so far every stretch calls."""
    calls = [0, 0]

    def fetch():
        if calls[0] % stretch == 0:
            marks.append((time.thread_time_ns(), calls[1]))
        batch = fetchmany()
        calls[0] += 1
        calls[1] += len(batch)
        return batch
    return fetch


def stretch_figures(marks):
    return " ".join("%.3f" % ((t1 - t0) / 1000.0 / (r1 - r0))
                    for (t0, r0), (t1, r1) in zip(marks, marks[1:]) if r1 > r0)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    total, size = int(sys.argv[2]), int(sys.argv[3])
    if sys.argv[1] == "--no-database":
        fetchmany = interpreter_batches(total, size)
    else:
        fetchmany = database_batches(sys.argv[1], size)
    stretch = int(os.environ.get("TSN_BENCH_PYODBC_STRETCH", "0") or "0")
    marks = []
    if stretch > 0:
        fetchmany = noting_stretches(fetchmany, stretch, marks)
    rows, key_sum = read_all(fetchmany)
    print(rows, key_sum)
    if marks:
        marks.append((time.thread_time_ns(), rows))
        print(stretch_figures(marks))


main()
