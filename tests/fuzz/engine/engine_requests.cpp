// Fuzz target for the engine's request reader: any bytes, delivered in pieces, are read by a session that
// has negotiated its capabilities and has a database with a log (so that XA branches run), tables (one with
// collection, row and BOOLEAN columns, one with BLOB and CLOB columns) and two created routines (for fast-path calls) open; the session must
// answer or end, never crash or hang.
//
// Every input starts from the same state, so that a crash reproduces from its input alone: a new session,
// and the database as the template made it. Opening the database is what costs (SQLite reads the whole
// catalog's schema), so the process keeps a connection of its own open on the database with SQLite's
// shared cache: a session's connection then shares the schema already read and the pages already cached.
// When an input wrote to the database (its files' size or time of change show it), that connection copies
// the template's pages back over it from an in-memory image with SQLite's backup API and folds the log into
// the file, so the file holds the template's pages again (only the change counters in SQLite's file header
// differ), without closing the shared cache or writing the file anew; only when an input dropped the
// database or made it anew (a new inode) is the file written again from the template. Other files an input
// made are removed.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "engine/server/server_session.h"
#include "fuzz/support/scratch_folder.h"
#include "fuzz/support/short_quarantine.h"

namespace {

using tsn::engine::ConnectRequest;
using tsn::engine::EngineSettings;
using tsn::engine::ServerSession;

constexpr size_t kMaxInput = 1 << 16;

std::string encode(std::initializer_list<int> words, const std::string &tail = {})
{
    std::string out;
    for (int w : words) {
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
        out.push_back(static_cast<char>(w & 0xFF));
    }
    return out + tail;
}

// The data folder: in memory where the system allows, so that the database's syncs cost nothing.
const std::string &dataDir()
{
    return scratchFolder();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session after the capability exchange; with the database, when asked, opened.
std::unique_ptr<ServerSession> negotiatedSession()
{
    EngineSettings settings;
    settings.dataDir = dataDir();
    auto session = std::make_unique<ServerSession>(settings, ConnectRequest{});
    std::string out;
    session->receive(encode({126, 6}, "\xFF\xFE\x9F\xFE\x74\xA8") + encode({12}), out);
    return session;
}

void runText(ServerSession &session, const std::string &text)
{
    std::string command = encode({1, 0, static_cast<int>(text.size())}, text);
    if (text.size() % 2 != 0)
        command.push_back('\0');
    std::string out;
    session.receive(command + encode({22, 7, 11, 12}), out);
}

// The database with one table, made once per process; each input starts from a fresh copy of its file.
const std::string &templateDatabase()
{
    static const std::string bytes = [] {
        std::unique_ptr<ServerSession> session = negotiatedSession();
        for (const char *text : {"create database fuzz with log", "create table t ( a integer , b char ( 4 ) , c decimal ( 6 , 2 ) )",
                                 "create table u ( s set ( integer not null ) , r row ( a integer , b varchar ( 5 ) ) , f boolean )",
                                 "create table h ( n smallint , b blob , c clob )",
                                 "create function twice ( x integer ) returning integer return x * 2 end function",
                                 "create procedure addrow ( a integer ) insert into t ( a ) values ( a ) end procedure"})
            runText(*session, text);
        session.reset();
        return readFile(dataDir() + "/fuzz.db");
    }();
    return bytes;
}

// What identifies a version of a file: a write changes its size or time of change, making it anew its inode.
struct FileStamp {
    ino_t inode = 0;
    off_t size = -1;
    timespec changed{};

    static FileStamp of(const std::string &path)
    {
        FileStamp stamp;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            stamp = {st.st_ino, st.st_size, st.st_ctim};
        return stamp;
    }
    bool operator==(const FileStamp &other) const
    {
        return inode == other.inode && size == other.size && changed.tv_sec == other.changed.tv_sec
               && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The database file and its write-ahead log: SQLite writes one of them for every change it commits.
const char *const kDatabaseFiles[] = {"fuzz.db", "fuzz.db-wal"};

// The process's own connection to the database, which keeps its schema and pages in the shared cache, the
// template as an in-memory database, and the stamps of the database's files when the template was last put
// in place.
struct Keeper {
    sqlite3 *db = nullptr;
    sqlite3 *image = nullptr;
    FileStamp stamps[std::size(kDatabaseFiles)];

    bool unchanged() const
    {
        for (size_t i = 0; i < std::size(kDatabaseFiles); ++i)
            if (!(FileStamp::of(dataDir() + "/" + kDatabaseFiles[i]) == stamps[i]))
                return false;
        return db != nullptr;
    }

    // Reads the schema into the shared cache and notes the files' stamps, once the template is in place.
    bool settle()
    {
        if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        for (size_t i = 0; i < std::size(kDatabaseFiles); ++i)
            stamps[i] = FileStamp::of(dataDir() + "/" + kDatabaseFiles[i]);
        return true;
    }

    // Puts a fresh copy of the template's file in place and opens it.
    void renew()
    {
        const std::string &bytes = templateDatabase();
        sqlite3_close(db);
        db = nullptr;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(dataDir(), ec))
            std::filesystem::remove(entry.path(), ec);
        std::ofstream(dataDir() + "/fuzz.db", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (sqlite3_open_v2((dataDir() + "/fuzz.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK || !settle())
            abort();
    }

    // Copies the template's pages over the database this connection has open, when that is still the
    // database's file, and empties its log into it; false when the file must be written again instead.
    bool restore()
    {
        for (size_t i = 0; i < std::size(kDatabaseFiles); ++i)
            if (FileStamp::of(dataDir() + "/" + kDatabaseFiles[i]).inode != stamps[i].inode)
                return false;
        sqlite3_backup *copy = sqlite3_backup_init(db, "main", image, "main");
        if (copy == nullptr)
            return false;
        const int step = sqlite3_backup_step(copy, -1);
        return sqlite3_backup_finish(copy) == SQLITE_OK && step == SQLITE_DONE
               && sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK
               && settle();
    }

    // The first time: the file from the template, and the in-memory image copied from it.
    void start()
    {
        renew();
        sqlite3_backup *copy = nullptr;
        if (sqlite3_open(":memory:", &image) != SQLITE_OK
            || (copy = sqlite3_backup_init(image, "main", db, "main")) == nullptr
            || sqlite3_backup_step(copy, -1) != SQLITE_DONE || sqlite3_backup_finish(copy) != SQLITE_OK)
            abort();
    }
};

// Returns the data folder to the template's state: the database as made, nothing else beside it.
void resetDataFolder()
{
    static Keeper *keeper = [] {
        templateDatabase();
        sqlite3_enable_shared_cache(1);
        auto *made = new Keeper; // never closed: it lives as long as the process
        made->start();
        return made;
    }();
    if (!keeper->unchanged() && !keeper->restore())
        keeper->renew();
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dataDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "fuzz.db" && name != "fuzz.db-wal" && name != "fuzz.db-shm")
            std::filesystem::remove_all(entry.path(), ec);
    }
}

// A session after the capability exchange, on the database as the template made it.
std::unique_ptr<ServerSession> readySession()
{
    resetDataFolder();
    std::unique_ptr<ServerSession> session = negotiatedSession();
    runText(*session, "database fuzz");
    return session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    std::unique_ptr<ServerSession> session = readySession();
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The first byte chooses the size of the pieces the bytes arrive in.
    const size_t piece = size > 0 ? 1 + static_cast<uint8_t>(input[0]) % 64 : 1;
    std::string out;
    for (size_t at = 1; at < input.size() && !session->ended(); at += piece)
        session->receive(std::string_view(input).substr(at, piece), out);
    return 0;
}
