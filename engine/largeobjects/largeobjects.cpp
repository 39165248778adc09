/*
 * Smart large objects (see largeobjects.h): the handle's bytes, the storage of an object in pieces, and
 * the Session's calls that create, open, read, write, seek, size, truncate and close them.
 *
 * An object's bytes past its size are never stored: shrinking cuts the last piece and drops those after
 * it, so that growing again (a write past the end, a larger size) reads zeros there, as it does in a
 * piece that was never written.
 */
#include "engine/largeobjects/largeobjects.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "engine/session/sqlitehelpers.h"
#include "engine/session/sqlsession.h"
#include "errnums.h"

namespace tsn::engine {
namespace lo {
namespace {

// Keeps objects of bytes in two SQLite tables and serves them through descriptors held in the
// session's largeObjects map. loCreate and loOpen enter an object there with its flags and
// position, and the other calls start by looking the descriptor up. Reads and writes walk their
// byte range piece by piece, and the size is read from the object's row on each call, so two
// descriptors on one object share it but not their positions. Calls that change stored bytes go
// through beginChange and then a savepoint, and touch the session's map only once that savepoint
// is released.
constexpr char kMagic[4] = {'T', 'S', 'L', 'O'};
constexpr int kVersion = 1;
constexpr size_t kTokenSize = 16;
constexpr size_t kIdAt = 8;
constexpr size_t kTokenAt = 16;
// 16 + 16 = 32 bytes carry content; the other 40 of the 72 are zero.
constexpr size_t kUsedBytes = kTokenAt + kTokenSize;

constexpr char kTables[] = "CREATE TABLE IF NOT EXISTS tsn_lo (id INTEGER PRIMARY KEY, token BLOB NOT NULL, "
                           "size INTEGER NOT NULL, maxbytes INTEGER NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS tsn_lo_piece (id INTEGER NOT NULL, piece INTEGER NOT NULL, "
                           "bytes BLOB NOT NULL, PRIMARY KEY (id, piece)) WITHOUT ROWID;";

void putBigEndian(std::string &out, size_t at, uint64_t value, int bytes)
{
    // The most significant byte goes first: 0x0102 in 2 bytes is shifted by 8 to give 01, then by
    // 0 to give 02.
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

uint64_t getBigEndian(std::string_view in, size_t at, int bytes)
{
    uint64_t value = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bits already gathered.
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    return value;
}

} // namespace

std::string encodeHandle(const HandleFields &fields)
{
    std::string out(kHandleSize, '\0');
    out.replace(0, sizeof kMagic, kMagic, sizeof kMagic);
    putBigEndian(out, 4, kVersion, 2);
    putBigEndian(out, kIdAt, static_cast<uint64_t>(fields.id), 8);
    // The token must be at least 16 bytes long: a shorter one would replace 16 bytes with fewer
    // and leave the handle under 72.
    out.replace(kTokenAt, kTokenSize, fields.token.substr(0, kTokenSize));
    return out;
}

bool decodeHandle(std::string_view bytes, HandleFields &fields)
{
    // The length is tested first because the reads after it use fixed offsets. Bytes 6 and 7,
    // which encodeHandle leaves zero, must be zero here as well.
    if (bytes.size() != kHandleSize || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
        getBigEndian(bytes, 4, 2) != kVersion || getBigEndian(bytes, 6, 2) != 0)
        return false;
    // Requiring zeros from byte 32 on means that an id and token have exactly one accepted
    // encoding.
    if (bytes.find_first_not_of('\0', kUsedBytes) != std::string_view::npos)
        return false;
    const uint64_t id = getBigEndian(bytes, kIdAt, 8);
    // The upper bound keeps the cast below from producing a negative id.
    if (id == 0 || id > static_cast<uint64_t>(INT64_MAX))
        return false;
    fields.id = static_cast<int64_t>(id);
    fields.token = std::string(bytes.substr(kTokenAt, kTokenSize));
    return true;
}

namespace {

bool validAccess(int32_t flags)
{
    const int32_t mode = flags & (kWriteOnly | kReadOnly | kReadWrite);
    if ((flags & ~(kAppend | kWriteOnly | kReadOnly | kReadWrite)) != 0)
        return false;
    // Exactly one mode must be set: kAppend with kWriteOnly (0x3) leaves mode 0x2 and passes,
    // while kAppend alone leaves 0 and kWriteOnly with kReadOnly leaves 0x6, and both are refused.
    return mode == kWriteOnly || mode == kReadOnly || mode == kReadWrite;
}

bool canRead(int32_t flags) { return (flags & (kReadOnly | kReadWrite)) != 0; }
bool canWrite(int32_t flags) { return (flags & (kWriteOnly | kReadWrite)) != 0; }

// The size and limit of an object's row.
struct ObjectRow {
    int64_t size = 0;
    int64_t maxBytes = 0;
};

// The row of an object; kLoNoObject when there is none, or no table yet.
Status readRow(sqlite3 *db, int64_t id, ObjectRow &row, std::string *token = nullptr)
{
    SqliteStatement query(db, "SELECT size, maxbytes, token FROM tsn_lo WHERE id = ?");
    if (!query.ok())
        return Status::error(errnum::kLoNoObject); // no object was ever created in this database
    query.bind(1, id);
    const int rc = query.step();
    if (rc == SQLITE_DONE)
        return Status::error(errnum::kLoNoObject);
    if (rc != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    row.size = query.integer(0);
    row.maxBytes = query.integer(1);
    if (token != nullptr) {
        // SQLite returns a null pointer for a blob of length zero, and its buffer lasts only until
        // the statement moves on, hence the test and the copy.
        const void *bytes = sqlite3_column_blob(query.get(), 2);
        *token = bytes == nullptr ? std::string()
                                  : std::string(static_cast<const char *>(bytes),
                                                static_cast<size_t>(sqlite3_column_bytes(query.get(), 2)));
    }
    return Status::success();
}

Status setSize(sqlite3 *db, int64_t id, int64_t size)
{
    SqliteStatement update(db, "UPDATE tsn_lo SET size = ? WHERE id = ?");
    update.bind(1, size).bind(2, id);
    return runToEnd(db, update, Activity::Update);
}

// The stored bytes of one piece (shorter than a piece, or empty, where nothing was written).
Status readPiece(sqlite3 *db, int64_t id, int64_t piece, std::string &bytes)
{
    bytes.clear();
    SqliteStatement query(db, "SELECT bytes FROM tsn_lo_piece WHERE id = ? AND piece = ?");
    if (!query.ok())
        return sqliteFailure(db, Activity::Read);
    query.bind(1, id).bind(2, piece);
    const int rc = query.step();
    // A missing piece is a success with empty bytes; callers treat what is not stored as zeros.
    if (rc == SQLITE_DONE)
        return Status::success();
    if (rc != SQLITE_ROW)
        return sqliteFailure(db, Activity::Read);
    const void *data = sqlite3_column_blob(query.get(), 0);
    if (data != nullptr)
        bytes.assign(static_cast<const char *>(data), static_cast<size_t>(sqlite3_column_bytes(query.get(), 0)));
    return Status::success();
}

Status writePiece(sqlite3 *db, int64_t id, int64_t piece, std::string_view bytes)
{
    // The row is replaced whole, so a caller that changes part of a piece must pass the bytes it
    // wants to keep as well.
    SqliteStatement store(db, "INSERT OR REPLACE INTO tsn_lo_piece (id, piece, bytes) VALUES (?, ?, ?)");
    if (!store.ok())
        return sqliteFailure(db, Activity::Insert);
    store.bind(1, id).bind(2, piece);
    sqlite3_bind_blob64(store.get(), 3, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return runToEnd(db, store, Activity::Insert);
}

// Drops the bytes at and after size: the pieces past it, and the tail of the piece it falls in.
Status cutAt(sqlite3 *db, int64_t id, int64_t size)
{
    // A size of 40000 gives piece 1 and keep 7232: pieces from 2 on are deleted and piece 1 is cut
    // to 7232 bytes. A size of 65536 gives piece 2 and keep 0, so piece 2 itself goes and nothing
    // is left to cut.
    const int64_t piece = size / kPieceSize;
    const int64_t keep = size % kPieceSize;
    SqliteStatement drop(db, "DELETE FROM tsn_lo_piece WHERE id = ? AND piece >= ?");
    drop.bind(1, id).bind(2, keep == 0 ? piece : piece + 1);
    if (Status s = runToEnd(db, drop, Activity::Delete); !s.ok())
        return s;
    if (keep == 0)
        return Status::success();
    std::string bytes;
    if (Status s = readPiece(db, id, piece, bytes); !s.ok())
        return s;
    // The piece may be missing or already short enough, and then it needs no rewrite.
    if (static_cast<int64_t>(bytes.size()) <= keep)
        return Status::success();
    bytes.resize(static_cast<size_t>(keep));
    return writePiece(db, id, piece, bytes);
}

} // namespace
} // namespace lo

namespace {

// The open object of a descriptor, or nullptr with -9821.
lo::OpenObject *openObject(Session::Impl &impl, int descriptor, Status &status)
{
    auto found = impl.largeObjects.find(descriptor);
    if (found == impl.largeObjects.end()) {
        status = Status::error(errnum::kLoNotOpen, std::to_string(descriptor));
        return nullptr;
    }
    return &found->second;
}

// The lowest descriptor not in use, or -1 when the session holds as many as it may.
int freeDescriptor(const lo::OpenTable &table)
{
    int descriptor = 0;
    // The map is ordered by descriptor, so the first mismatch is the lowest gap: with 0, 1 and 3
    // in use the loop stops at 3 and gives 2. With no gap it gives the number of open objects.
    for (const auto &[used, object] : table) {
        if (used != descriptor)
            break;
        ++descriptor;
    }
    return descriptor < lo::kMaxOpen ? descriptor : -1;
}

// The checks before a change of an object's bytes: a database, no running branch (its changes are noted
// row by row, which an object's pieces are not), the implicit transaction of an ANSI database.
Status beginChange(Session::Impl &impl)
{
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (Status s = impl.refuseInBranch(); !s.ok())
        return s;
    return impl.beginImplicitTransaction();
}

// -9822 naming what was not valid: the words and the value given.
Status badRequest(const char *what, int64_t value)
{
    std::string param(what);
    param.append(" ").append(std::to_string(value));
    return Status::error(errnum::kLoBadRequest, param);
}

Status tooManyOpen()
{
    std::string param("more than ");
    param.append(std::to_string(lo::kMaxOpen)).append(" open objects");
    return Status::error(errnum::kLoBadRequest, param);
}

Status tooLarge(int64_t limit)
{
    return Status::error(errnum::kLoTooLarge, std::to_string(limit));
}

} // namespace

Status Session::loCreate(int32_t flags, int64_t maxBytes, std::string &handle, int &descriptor)
{
    Impl &impl = *impl_;
    descriptor = -1;
    if (Status s = beginChange(impl); !s.ok())
        return s;
    if (!lo::validAccess(flags))
        return badRequest("access flags", flags);
    if (maxBytes < 0 || maxBytes > lo::kMaxSize)
        return badRequest("maximum size", maxBytes);
    // The descriptor is found before anything is stored, so a full table cannot leave behind a new
    // object that the caller has no handle for.
    const int free = freeDescriptor(impl.largeObjects);
    if (free < 0)
        return tooManyOpen();
    // One savepoint covers both the making of the tables and the new row.
    Savepoint savepoint(impl.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    if (Status s = runSql(impl.db, lo::kTables, Activity::Schema); !s.ok())
        return s;
    lo::HandleFields fields;
    fields.token.resize(lo::kTokenSize);
    // SQLite may give the id of a row that is gone to a later one; the random token lets loOpen
    // tell an old handle from the new object's.
    sqlite3_randomness(static_cast<int>(lo::kTokenSize), fields.token.data());
    SqliteStatement insert(impl.db, "INSERT INTO tsn_lo (token, size, maxbytes) VALUES (?, 0, ?)");
    if (!insert.ok())
        return sqliteFailure(impl.db, Activity::Insert);
    sqlite3_bind_blob(insert.get(), 1, fields.token.data(), static_cast<int>(fields.token.size()), SQLITE_TRANSIENT);
    insert.bind(2, maxBytes);
    if (Status s = runToEnd(impl.db, insert, Activity::Insert); !s.ok())
        return s;
    // The id column is an INTEGER PRIMARY KEY and so is the rowid itself.
    fields.id = sqlite3_last_insert_rowid(impl.db);
    if (Status s = savepoint.release(); !s.ok())
        return s;
    // The handle and the open entry are set only after the release, so a failed create hands out
    // neither.
    handle = lo::encodeHandle(fields);
    impl.largeObjects[free] = lo::OpenObject{fields.id, flags, 0};
    descriptor = free;
    return Status::success();
}

Status Session::loOpen(std::string_view handle, int32_t flags, int &descriptor)
{
    Impl &impl = *impl_;
    descriptor = -1;
    if (Status s = impl.requireDatabase(); !s.ok())
        return s;
    if (!lo::validAccess(flags))
        return badRequest("access flags", flags);
    lo::HandleFields fields;
    if (!lo::decodeHandle(handle, fields))
        return Status::error(errnum::kLoNoObject);
    lo::ObjectRow row;
    std::string token;
    if (Status s = lo::readRow(impl.db, fields.id, row, &token); !s.ok())
        return s;
    // A wrong token gives the same error as a missing object.
    if (token != fields.token)
        return Status::error(errnum::kLoNoObject);
    const int free = freeDescriptor(impl.largeObjects);
    if (free < 0)
        return tooManyOpen();
    impl.largeObjects[free] = lo::OpenObject{fields.id, flags, 0};
    descriptor = free;
    return Status::success();
}

Status Session::loRead(int descriptor, int64_t length, std::string &bytes)
{
    Impl &impl = *impl_;
    bytes.clear();
    Status status;
    lo::OpenObject *object = openObject(impl, descriptor, status);
    if (object == nullptr)
        return status;
    if (!lo::canRead(object->flags))
        return Status::error(errnum::kLoAccess, "reading");
    if (length < 0 || length > lo::kMaxTransfer)
        return badRequest("read length", length);
    lo::ObjectRow row;
    if (Status s = lo::readRow(impl.db, object->id, row); !s.ok())
        return s;
    // With size 100, position 90 and length 50, end is 100 and 10 bytes are read. A position at or
    // past the size gives an empty success and stays where it is.
    const int64_t end = std::min(row.size, object->position + length);
    if (end <= object->position)
        return Status::success();
    // Starting from zeros means that only stored bytes need copying; gaps are already right.
    bytes.assign(static_cast<size_t>(end - object->position), '\0');
    std::string piece;
    for (int64_t at = object->position; at < end;) {
        const int64_t index = at / lo::kPieceSize;
        const int64_t within = at % lo::kPieceSize;
        const int64_t take = std::min(end - at, lo::kPieceSize - within);
        if (Status s = lo::readPiece(impl.db, object->id, index, piece); !s.ok()) {
            bytes.clear();
            return s;
        }
        // If the piece holds 100 bytes, within is 40 and take is 200, 60 bytes are copied and the
        // other 140 stay zero. When within lies past the stored bytes the difference is negative,
        // and the clamp makes it 0.
        const int64_t stored = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(piece.size()) - within, take));
        if (stored > 0)
            bytes.replace(static_cast<size_t>(at - object->position), static_cast<size_t>(stored),
                          piece, static_cast<size_t>(within), static_cast<size_t>(stored));
        at += take;
    }
    // The position moves only after the whole range was read, so a failed read can be repeated
    // from the same place.
    object->position = end;
    return Status::success();
}

Status Session::loWrite(int descriptor, std::string_view bytes)
{
    Impl &impl = *impl_;
    Status status;
    lo::OpenObject *object = openObject(impl, descriptor, status);
    if (object == nullptr)
        return status;
    if (!lo::canWrite(object->flags))
        return Status::error(errnum::kLoAccess, "writing");
    if (bytes.empty())
        return Status::success(); // nothing written: a position past the end does not grow the object
    if (Status s = beginChange(impl); !s.ok())
        return s;
    lo::ObjectRow row;
    if (Status s = lo::readRow(impl.db, object->id, row); !s.ok())
        return s;
    // Append mode ignores the position for where it writes, but the position still ends up after
    // the new bytes.
    const int64_t start = (object->flags & lo::kAppend) != 0 ? row.size : object->position;
    const int64_t end = start + static_cast<int64_t>(bytes.size());
    // A maxBytes of 0 means that the object has no limit of its own.
    const int64_t limit = row.maxBytes > 0 ? row.maxBytes : lo::kMaxSize;
    if (end > limit)
        return tooLarge(limit);
    Savepoint savepoint(impl.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    std::string piece;
    for (int64_t at = start; at < end;) {
        const int64_t index = at / lo::kPieceSize;
        const int64_t within = at % lo::kPieceSize;
        const int64_t take = std::min(end - at, lo::kPieceSize - within);
        // Since writePiece replaces the whole row, a partly covered piece is read first and
        // merged; a fully covered one needs no read. Writing 20 bytes at 32760 takes 8 bytes at
        // the end of piece 0, then 12 at the start of piece 1.
        if (within != 0 || take != lo::kPieceSize) {
            if (Status s = lo::readPiece(impl.db, object->id, index, piece); !s.ok())
                return s;
        } else {
            piece.clear();
        }
        // The piece only grows here: a gap before the new bytes is filled with zeros, and stored
        // bytes after them are kept.
        if (static_cast<int64_t>(piece.size()) < within + take)
            piece.resize(static_cast<size_t>(within + take), '\0');
        piece.replace(static_cast<size_t>(within), static_cast<size_t>(take),
                      bytes.substr(static_cast<size_t>(at - start), static_cast<size_t>(take)));
        if (Status s = lo::writePiece(impl.db, object->id, index, piece); !s.ok())
            return s;
        at += take;
    }
    // Overwriting inside the object must not shrink it, so the size is stored only when the write
    // went past it.
    if (end > row.size) {
        if (Status s = lo::setSize(impl.db, object->id, end); !s.ok())
            return s;
    }
    if (Status s = savepoint.release(); !s.ok())
        return s;
    object->position = end;
    return Status::success();
}

Status Session::loSeek(int descriptor, int64_t offset, int32_t whence, int64_t &position)
{
    Impl &impl = *impl_;
    Status status;
    lo::OpenObject *object = openObject(impl, descriptor, status);
    if (object == nullptr)
        return status;
    int64_t base = 0;
    switch (whence) {
    case lo::kSeekSet:
        break;
    case lo::kSeekCur:
        base = object->position;
        break;
    // The end is taken from the row as it is now, since another descriptor may have changed the
    // size.
    case lo::kSeekEnd: {
        lo::ObjectRow row;
        if (Status s = lo::readRow(impl.db, object->id, row); !s.ok())
            return s;
        base = row.size;
        break;
    }
    default:
        return badRequest("whence", whence);
    }
    // The offset is bounded before it is added, so base + offset cannot overflow. Seeking by -10
    // from the end of a 100-byte object gives 90; a position past the size is allowed, up to
    // kMaxSize.
    if (offset < -lo::kMaxSize || offset > lo::kMaxSize || base + offset < 0 || base + offset > lo::kMaxSize)
        return Status::error(errnum::kLoBadRequest, "position out of range");
    object->position = base + offset;
    position = object->position;
    return Status::success();
}

Status Session::loTruncate(int descriptor, int64_t size)
{
    Impl &impl = *impl_;
    Status status;
    lo::OpenObject *object = openObject(impl, descriptor, status);
    if (object == nullptr)
        return status;
    if (!lo::canWrite(object->flags))
        return Status::error(errnum::kLoAccess, "writing");
    if (size < 0)
        return badRequest("size", size);
    if (Status s = beginChange(impl); !s.ok())
        return s;
    lo::ObjectRow row;
    if (Status s = lo::readRow(impl.db, object->id, row); !s.ok())
        return s;
    const int64_t limit = row.maxBytes > 0 ? row.maxBytes : lo::kMaxSize;
    if (size > limit)
        return tooLarge(limit);
    Savepoint savepoint(impl.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    // Growing stores no pieces; the new range reads as zeros because nothing is stored there. The
    // descriptor's position is not moved, so after a cut it may lie past the end, where loRead
    // gives nothing.
    if (size < row.size) {
        if (Status s = lo::cutAt(impl.db, object->id, size); !s.ok())
            return s;
    }
    if (Status s = lo::setSize(impl.db, object->id, size); !s.ok())
        return s;
    return savepoint.release();
}

Status Session::loSize(int descriptor, int64_t &size)
{
    Impl &impl = *impl_;
    Status status;
    lo::OpenObject *object = openObject(impl, descriptor, status);
    if (object == nullptr)
        return status;
    lo::ObjectRow row;
    if (Status s = lo::readRow(impl.db, object->id, row); !s.ok())
        return s;
    size = row.size;
    return Status::success();
}

Status Session::loClose(int descriptor)
{
    Impl &impl = *impl_;
    Status status;
    if (openObject(impl, descriptor, status) == nullptr)
        return status;
    // Only the session's entry goes, and the stored object stays; freeDescriptor may give the
    // number out again.
    impl.largeObjects.erase(descriptor);
    return Status::success();
}

} // namespace tsn::engine
