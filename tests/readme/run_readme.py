#!/usr/bin/env python3
"""Runs the commands of README.md against a freshly installed tree, as a user does after ./setup.sh, and
then the tree's ODBC data source through unixODBC's isql, pyodbc and Perl DBI.

The tree is installed into a scratch folder with `cmake --install`, and its databases are built by
scripts/demo_databases.sh, the part of ./setup.sh that follows the install; the scratch folder stands for
the clone, so the README's `install/...` paths are the tree. Every indented command block of the README is
run in it with bash, except ./setup.sh and ./test.sh (this test stands for them), the usage synopsis and
the CMake lines (tests/consumer builds such a project) and the layer diagram; then the build line of the
C++ interface's README (objif/README.md) on the installed-tree C++ client. The blocks run one after
another as in one shell: what a block exports, the next ones see. They run as a user who is not root
(nobody, through setpriv, when the test runs as root), in a home folder of the scratch folder, with no
unixODBC files of their own, as a new user has. Adaptations to the test machine, not to the
commands: the tree is not at its configured prefix, so RIRAVAROVIR names it (as the README says of a moved
tree); the README's TCP port is replaced by a free one; and when the tree was built with sanitizers, `cc` and the unixODBC clients get the
sanitizers' flags and runtime (TSN_CC, TSN_CC_FLAGS, TSN_PRELOAD), and the tree's engine, which such a
client starts over the pipe, is started through a script that drops the preloaded runtime again.

Usage: run_readme.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import time

source, build, work = (os.path.abspath(a) for a in sys.argv[1:4])
tree = os.path.join(work, "install")
failures = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        print(detail)
        failures.append(what)


def run(args, env, timeout=600, stdin=None):
    return subprocess.run(args, cwd=work, env=env, input=stdin, capture_output=True, text=True, timeout=timeout)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, "home"))
subprocess.run(["cmake", "--install", build, "--prefix", tree], check=True, capture_output=True)
# The README's app.c is the installed-tree client, with the header of steps it shares beside it.
shutil.copy(os.path.join(source, "tests", "consumer", "client.c"), os.path.join(work, "app.c"))
shutil.copy(os.path.join(source, "tests", "consumer", "consumer_steps.h"), work)

env = {k: v for k, v in os.environ.items()
       if k not in ("TSN_ENGINE_DATA", "TESSARANSERVER", "TESSARANZAVEVOZU", "DB_LOCALE", "CLIENT_LOCALE",
                    "LD_PRELOAD", "ODBCSYSINI", "ODBCINI")}
env.update(RIRAVAROVIR=tree, HOME=os.path.join(work, "home"), ASAN_OPTIONS="detect_leaks=0")
preload = os.environ.get("TSN_PRELOAD", "")
client_env = dict(env, LD_PRELOAD=preload) if preload else env
if preload:
    # The pipe engine that a preloaded client starts would inherit the sanitizers' shared runtime beside
    # the one linked into it, which the sanitizers refuse: the tree's engine starts without the preload.
    engine = os.path.join(tree, "lib", "tsnengine")
    os.rename(engine, engine + ".sanitized")
    with open(engine, "w") as f:
        f.write('#!/bin/sh\nunset LD_PRELOAD\nexec "$0.sanitized" "$@"\n')
    os.chmod(engine, 0o755)

built = run([os.path.join(source, "scripts", "demo_databases.sh"), tree], env)
check("the databases of set-up", built.returncode == 0, built.stdout + built.stderr)

# The README's user is not root: the scratch folder becomes theirs (when they can reach it: a build
# folder inside a home folder of mode 0700 keeps the blocks root's).
as_user = []
if os.geteuid() == 0 and shutil.which("setpriv"):
    nobody = 65534
    candidate = ["setpriv", "--reuid=%d" % nobody, "--regid=%d" % nobody, "--clear-groups"]
    if subprocess.run(candidate + ["test", "-x", work]).returncode == 0:
        for top, dirs, files in os.walk(work):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.lchown(name, nobody, nobody)
        as_user = candidate
print("the README's blocks run as " + ("nobody" if as_user else "the test's user"))

# The shell session of the blocks: each one starts with what the previous one exported.
session = os.path.join(work, "session.env")
open(session, "w").close()
os.chmod(session, 0o666)

# Shell functions that give the build's compilers and the sanitizers' runtime to the README's programs.
prelude = ". %s\ntrap 'export -p > %s' EXIT\nset -e\n" % (session, session)
prelude += 'cc() { "${TSN_CC:-cc}" "$@" ${TSN_CC_FLAGS:-}; }\n'
prelude += 'c++() { "${TSN_CXX:-c++}" "$@" ${TSN_CC_FLAGS:-}; }\n'
for program in ("isql", "iusql"):
    prelude += '%s() { LD_PRELOAD="${TSN_PRELOAD:-}" command %s "$@"; }\n' % (program, program)



def indented_blocks(path):
    """The indented blocks of a README, each the text of its lines."""
    blocks, current, previous = [], [], ""
    for line in open(path, encoding="utf-8").read().split("\n") + [""]:
        if line.startswith("    ") and (current or previous.strip() == ""):
            current.append(line[4:])
        elif current:
            blocks.append("\n".join(current))
            current = []
        previous = line
    return blocks


def run_block(name, block):
    script = os.path.join(work, name + ".sh")
    with open(script, "w") as f:
        f.write(prelude + block.replace("9088", port) + "\n")
    return run(as_user + ["bash", script], env)


skipped = ("./setup.sh", "./test.sh", "demobuild -{", "find_package(", "program (")
blocks = indented_blocks(os.path.join(source, "README.md"))
commands = [b for b in blocks if not any(b.startswith(s) for s in skipped)]
check("the README shows commands", len(commands) >= 4, "\n---\n".join(blocks))
port = str(free_port())
for number, block in enumerate(commands):
    outcome = run_block("block%d" % number, block)
    text = outcome.stdout + outcome.stderr
    check("README: " + block.split("\n")[0], outcome.returncode == 0 and "[ISQL]ERROR" not in text,
          block + "\n=> status %d\n%s" % (outcome.returncode, text))
check("cc built the application", os.access(os.path.join(work, "app"), os.X_OK))

# The C++ interface's README builds an application against the installed tree with the tree's pkg-config
# folder and run path: its line, run as written in the same session on the installed-tree C++ client as
# app.cpp, gives a program that runs on the tree.
cxx_lines = [b for b in indented_blocks(os.path.join(source, "objif", "README.md")) if b.startswith("c++ ")]
check("the C++ interface's README shows its build line", len(cxx_lines) == 1, "\n---\n".join(cxx_lines))
app_cpp = os.path.join(work, "app.cpp")
shutil.copy(os.path.join(source, "tests", "consumer", "cxx_client.cpp"), app_cpp)
if as_user:
    os.lchown(app_cpp, nobody, nobody)
for number, block in enumerate(cxx_lines):
    built = run_block("cxxblock%d" % number, block)
    check("objif README: " + block.split("\n")[0], built.returncode == 0,
          block + "\n=> status %d\n%s" % (built.returncode, built.stdout + built.stderr))
    ran = run_block("cxxapp%d" % number, "./app")
    check("the C++ application runs on the tree", ran.returncode == 0 and ran.stdout.startswith("placeholders 1\n"),
          "=> status %d\n%s" % (ran.returncode, ran.stdout + ran.stderr))

# The README's registration is the user's: their clients find the data source there.
client_env = dict(client_env, ODBCSYSINI=os.path.join(work, "home", ".odbc"))
env = dict(env, ODBCSYSINI=client_env["ODBCSYSINI"])

# A background engine on a port of the system's choosing gives its caller's output back after the port.
engine = subprocess.Popen([os.path.join(tree, "lib", "tsnengine"), "-l", "0"], cwd=work, env=env,
                          stdout=subprocess.PIPE, text=True)
try:
    announced = engine.stdout.readline().strip()
    deadline = time.time() + 20
    rest = None
    os.set_blocking(engine.stdout.fileno(), False)
    while time.time() < deadline and rest is None:
        try:
            rest = os.read(engine.stdout.fileno(), 100)
        except BlockingIOError:
            time.sleep(0.05)
    check("tsnengine -l 0 lets go of its output", announced.isdigit() and rest == b"" and engine.poll() is None,
          "port %r, then %r" % (announced, rest))
finally:
    engine.terminate()
    engine.wait()

# The registered data source through pyodbc and Perl DBI: UTF-8 text beyond 8859-1 comes back as it went,
# rollback undoes, and the catalog's table names carry no padding.
pyodbc_script = r'''
import pyodbc
c = pyodbc.connect("DSN=tessaran", autocommit=True)
c.execute("create table words (id integer, word varchar(40))")
words = ["caf\u00e9", "\u043c\u0438\u0440", "\u65e5\u672c\u8a9e", "\u0141\u00f3d\u017a"]
for i, w in enumerate(words):
    c.execute("insert into words values (?, ?)", i, w)
c.execute("insert into words values (9, '\u0436\u0443\u043a')")
got = [r[0] for r in c.execute("select word from words order by id")]
print("words", got == words + ["\u0436\u0443\u043a"], got)
t = pyodbc.connect("DSN=tessaran", autocommit=False)
t.execute("insert into words values (10, 'gone')")
t.rollback()
print("rolled back", c.execute("select count(*) from words where id = 10").fetchone()[0] == 0)
'''
outcome = run(["/usr/bin/python3", "-c", pyodbc_script], client_env)
check("pyodbc: UTF-8 text and rollback", outcome.returncode == 0 and "words True" in outcome.stdout
      and "rolled back True" in outcome.stdout, outcome.stdout + outcome.stderr)

isql_read = run(["isql", "-b", "-d|", "tessaran"], client_env, stdin="select word from words where id = 1\n")
isql_write = run(["isql", "-b", "-d|", "tessaran"], client_env,
                 stdin="insert into words values (11, 'caf\u00e9 \u65e5')\nselect word from words where id = 11\n")
check("isql writes a literal beyond ASCII whole", "caf\u00e9 \u65e5" in isql_write.stdout,
      isql_write.stdout + isql_write.stderr)
# What the README says the engine does not do: case of non-ASCII letters, and changes through sqlite3.
cased = run(["isql", "-b", "-d|", "tessaran"], client_env,
            stdin="select upper(word), lower('\u00c9T\u00c9') from words where id = 0\n")
check("upper and lower change ASCII letters only", "CAF\u00e9|\u00c9t\u00c9" in cased.stdout,
      cased.stdout + cased.stderr)
if shutil.which("sqlite3"):
    stored = os.path.join(tree, "data", "dodaza_odbc.db")
    read = run(["sqlite3", stored, "select count(*) from words"], env)
    write = run(["sqlite3", stored, "insert into words values (12, 'x')"], env)
    check("sqlite3 reads a database but cannot change it", read.stdout.strip() == "6"
          and "no such function: tsn_valid" in write.stderr, read.stdout + read.stderr + write.stdout + write.stderr)
check("isql reads pyodbc's text", "\u043c\u0438\u0440" in isql_read.stdout, isql_read.stdout + isql_read.stderr)

perl_script = r'''
use strict; use warnings; use DBI;
my $dbh = DBI->connect("dbi:ODBC:tessaran", "", "", {RaiseError => 1, AutoCommit => 1});
my ($word) = $dbh->selectrow_array("select word from words where id = 2");
utf8::decode($word) unless utf8::is_utf8($word);
print "perl ", ($word eq "\x{65e5}\x{672c}\x{8a9e}" ? "same" : "differs"), "\n";
my $sth = $dbh->table_info(undef, undef, "words", "TABLE");
my @names = map { $_->[2] } @{$sth->fetchall_arrayref};
print "tables [", join("][", @names), "]\n";
'''
outcome = run(["perl", "-e", perl_script], client_env)
check("Perl DBI: UTF-8 text", outcome.returncode == 0 and "perl same" in outcome.stdout,
      outcome.stdout + outcome.stderr)
check("Perl DBI: table names without padding", "tables [words]\n" in outcome.stdout,
      outcome.stdout + outcome.stderr)

# Set-up run again keeps the data source's database and what the users wrote into it.
again = run([os.path.join(source, "scripts", "demo_databases.sh"), tree], env)
kept = run(["isql", "-b", "-d|", "tessaran"], client_env, stdin="select count(*) from words\n")
check("set-up again keeps the data source's database", again.returncode == 0
      and any(line.strip() == "6" for line in kept.stdout.splitlines()),
      again.stdout + again.stderr + kept.stdout + kept.stderr)

if failures:
    print("%d failed: %s" % (len(failures), ", ".join(failures)))
    sys.exit(1)
