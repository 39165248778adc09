/*
 * Smart large objects of the SQL core: objects of bytes kept in the database file, named by a 72-byte
 * handle, and the objects a session has open. The bytes live in the tables tsn_lo (one row per object:
 * its size, its limit and the token its handles carry) and tsn_lo_piece (the object cut into pieces of
 * kPieceSize bytes, a piece that was never written reading as zeros), made by the first object created in
 * the database. The protocol side reaches them through the Session's lo* calls (sqlcore.h).
 */
#ifndef TSN_ENGINE_LARGEOBJECTS_H
#define TSN_ENGINE_LARGEOBJECTS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tsn::engine {

namespace lo {

constexpr size_t kHandleSize = 72;
constexpr int64_t kPieceSize = 32 * 1024;
// The largest size and position of an object: far beyond any file, and far from int64's end, so that a
// position plus a piece's length never overflows.
constexpr int64_t kMaxSize = int64_t{1} << 48;
// The most bytes one read gives.
constexpr int64_t kMaxTransfer = int64_t{1} << 20;
// Objects one session may hold open at once.
constexpr int kMaxOpen = 1024;

// Access flags of open and create (the client API's values).
constexpr int32_t kAppend = 0x1;
constexpr int32_t kWriteOnly = 0x2;
constexpr int32_t kReadOnly = 0x4;
constexpr int32_t kReadWrite = 0x8;

// Whence of seek.
constexpr int32_t kSeekSet = 0;
constexpr int32_t kSeekCur = 1;
constexpr int32_t kSeekEnd = 2;

// What a handle names: the object's row and the token that row holds.
struct HandleFields {
    int64_t id = 0;
    std::string token;
};

std::string encodeHandle(const HandleFields &fields);
// false for bytes that are no handle of this engine.
bool decodeHandle(std::string_view bytes, HandleFields &fields);

// One object a session has open.
struct OpenObject {
    int64_t id = 0;
    int32_t flags = 0;
    int64_t position = 0;
};

// The session's open objects by descriptor; each database change closes them all.
using OpenTable = std::map<int, OpenObject>;

} // namespace lo

} // namespace tsn::engine

#endif // TSN_ENGINE_LARGEOBJECTS_H
