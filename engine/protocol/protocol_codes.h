/*
 * The item codes of the SQLI stream as the engine sees them (requests it reads, replies it writes), the
 * capability vector it announces, and the widths that vector gives the fields whose width depends on it.
 */
#ifndef TSN_ENGINE_PROTOCOL_CODES_H
#define TSN_ENGINE_PROTOCOL_CODES_H

#include <array>
#include <cstdint>

namespace tsn::engine::sqli {

// Request codes (client to engine).
enum Request : int16_t {
    kCommand = 1,
    kPrepare = 2,
    kCurName = 3,
    kId = 4,
    kBind = 5,
    kOpen = 6,
    kExecute = 7,
    kFetch = 9,
    kClose = 10,
    kRelease = 11,
    kEot = 12,
    kSelect = 16,
    kPut = 17,
    kCommit = 19,
    kRollback = 20,
    kNDescribe = 22,
    kSFetch = 23,
    kScroll = 24,
    kDbList = 26,
    kUList = 32,
    kUExecute = 33,
    kBeginWork = 35,
    kDbOpen = 36,
    kDbClose = 37,
    kXaRollback = 65,
    kXaClose = 66,
    kXaCommit = 67,
    kXaEnd = 68,
    kXaForget = 69,
    kXaPrepare = 70,
    kXaRecover = 71,
    kXaStart = 72,
    kXaOpen = 82,
    kBlobGet = 38,
    kBlobData = 39,
    kXferAbort = 40,
    kBlobSend = 41,
    kHold = 43,
    kWantDone = 49,
    kVersion = 53,
    kExit = 56,
    kExProc = 59,
    kInfo = 81,
    kTxActive = 84,
    kReoptOpen = 87,
    kArrayBlobs = 92,
    kRetType = 100,
    kGetRoutine = 101,
    kExFpRoutine = 102,
    kFParam = 104,
    kRelColl = 105,
    kAutoFree = 108,
    kSerOwner = 109,
    kNDescId = 111,
    kBeginWorkNoReply = 115,
    kCiDesc = 124,
    kProtocols = 126,
    kPamStart = 128,
    kPamResponse = 130,
    kLargeObject = 140, // a smart-large-object operation (the engine's own request, see README.md)
};

// Operations of the large-object request.
enum LargeObjectOperation : int16_t {
    kLoCreate = 1,
    kLoOpen = 2,
    kLoRead = 3,
    kLoWrite = 4,
    kLoSeek = 5,
    kLoTruncate = 6,
    kLoSize = 7,
    kLoClose = 8,
};

// Reply codes (engine to client).
enum Reply : int16_t {
    kDescribe = 8,
    kCloseReply = 10,
    kEotReply = 12,
    kErr = 13,
    kTuple = 14,
    kDone = 15,
    kPutErr = 18,
    kTupId = 25,
    kDbListReply = 26,
    kBlobDataReply = 39,
    kVersionReply = 53,
    kExitReply = 56,
    kXaErr = 73, // the XA code of an XA request (and the branches that recover lists)
    kInfoReply = 81,
    kTxActiveReply = 84,
    kReassoc = 86, // the database of the statement is on another server: the client connects there
    kInsertDone = 94,
    kFile = 98, // a file operation the client performs on its machine, answered at once
    kGetRoutineReply = 101, // fast path: the routine id
    kFpRoutineReply = 103,  // fast path: the results of a call
    kFParamReply = 104,     // fast path: the routine's description
    kSerOwnerReply = 109,
    kIDescribe = 125,
    kProtocolsReply = 126,
    kPamDone = 127,
    kPamChallenge = 129,
    kLargeObjectReply = 141, // the outcome of a large-object operation
};

// Kinds of the INFO request.
constexpr int16_t kInfoQuery = 1;
constexpr int16_t kInfoEnvironment = 6;

// The capability vector (16 bytes; the client keeps them all). The engine announces the current forms:
// byte 0: 0x80 newer server (transaction state, EXIT at disconnect, environment list, INFO, floats in
// their own form), 0x20 extended types (extended describe items, SQLSTATE-capable errors, 32-bit row
// lengths), 0x08 32-bit PUT row lengths; byte 1: 0x40 fetch arrays (FETCH names the most rows the client
// takes), 0x10 IEEE network floats; byte 2: 0x20 32-bit buffer sizes; byte 4: 0x20 the description of a
// statement's inputs (CIDESC); byte 1: 0x02 and byte 5: 0x20 the 64-bit sizes and offsets of client file
// transfers; byte 5: 0x08 PAM, only when the engine is set to ask.
using Capabilities = std::array<uint8_t, 16>;

constexpr Capabilities kEngineCapabilities = {0xA8, 0x52, 0x20, 0x00, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kCap5Pam = 0x08;

inline bool hasCap(const Capabilities &caps, int byte, uint8_t mask)
{
    return (caps[static_cast<size_t>(byte)] & mask) != 0;
}
// Extended value and describe forms; 32-bit TUPLE lengths.
inline bool extendedForms(const Capabilities &caps) { return hasCap(caps, 0, 0x20); }
// Fetch and PUT counts as 32-bit words.
inline bool bigBuffers(const Capabilities &caps) { return hasCap(caps, 2, 0x20); }
// PUT row lengths as 32-bit words.
inline bool longPutLength(const Capabilities &caps) { return hasCap(caps, 0, 0x08); }
// FETCH carries the fetch-array size.
inline bool fetchArraySize(const Capabilities &caps) { return hasCap(caps, 1, 0x40 | 0x80); }
// File transfers: file offsets, buffer sizes, chunk lengths and file sizes as 64-bit or 32-bit words.
inline bool wideFileSizes(const Capabilities &caps) { return hasCap(caps, 1, 0x02); }
// File transfers: the length of a read and its total as 64-bit words.
inline bool wideReadLengths(const Capabilities &caps) { return hasCap(caps, 5, 0x20); }
// Floats travel as IEEE big-endian numbers.
inline bool networkFloats(const Capabilities &caps) { return hasCap(caps, 1, 0x10); }

} // namespace tsn::engine::sqli

#endif // TSN_ENGINE_PROTOCOL_CODES_H
