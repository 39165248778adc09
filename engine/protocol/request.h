/*
 * One SQLI request as the engine receives it: the items a client writes between two flushes, ended by
 * the end-of-transmission item (12). The stream has no framing of its own, so the parser knows the
 * layout of every item a client sends; bytes it cannot place (an unknown code, a count below zero, a
 * length beyond the engine's limits) make the request malformed, and the session that read them cannot
 * be trusted to be in step any more.
 *
 * Input values (BIND, UEXECUTE) are decoded here into the SQL core's values; a value of a type the engine
 * does not take is kept with its error, which the request's execution reports.
 */
#ifndef TSN_ENGINE_REQUEST_H
#define TSN_ENGINE_REQUEST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/protocol/output_types.h"
#include "engine/protocol/protocol_codes.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

// One input value: its wire type word, the value, and whether its data follows as BLOBSEND segments.
struct InputValue {
    int16_t typeWord = 0;
    Value value;
    bool blob = false;
    int error = 0;           // the engine cannot take a value of this type
    bool handleOnly = false; // a BLOB or CLOB handle's bytes (code 41), which only such a column takes
};

// The fields of an XA request: the resource manager, the flags, and the transaction branch (XID requests:
// format id, the lengths of the global id and the branch qualifier, whose bytes are the item's text).
struct XaFields {
    int32_t rmid = 0;
    int32_t flags = 0;
    int32_t formatId = -1;
    int32_t gtridLength = 0;
    int32_t bqualLength = 0;
};

struct RequestItem {
    int16_t code = 0;
    int16_t word = 0;   // ID; markers of PREPARE; values of COMMAND; ROLLBACK; DBOPEN mode; SFETCH kind;
                        // INFO kind; BLOBSEND and ARRAYBLOBS counts; RETTYPE count; ULIST count;
                        // GETROUTINE description wanted; EXFPROUTINE argument count
    int32_t number = 0; // FETCH and SFETCH size; PUT row length; RELCOLL handle; EXFPROUTINE routine id;
                        // FPARAM handle word
    int32_t position = 0; // SFETCH position
    int16_t word2 = 0;  // FETCH array size; EXFPROUTINE description passed
    int64_t wide = 0;   // LARGEOBJECT offset, size or length (word: the operation, number: the
                        // descriptor, position: the flags or whence, text: the handle or the bytes)
    std::string text;   // COMMAND/PREPARE text, CURNAME, DBOPEN name, PAM response, BLOBDATA bytes,
                        // PROTOCOLS vector, BLOBGET descriptor, GETROUTINE name, FPARAM handle INT8
    std::vector<InputValue> values;                           // BIND, UEXECUTE
    std::vector<std::pair<std::string, std::string>> pairs;   // INFO environment list
    std::vector<std::string> rows;                            // PUT rows, ULIST names
    std::vector<OutputType> outputs;                          // RETTYPE: the type asked for each column
    XaFields xa;                                              // XA requests (text: XAOPEN and XACLOSE
                                                              // string, the XID's 128 data bytes;
                                                              // number: XARECOVER count)
};

struct Request {
    std::vector<RequestItem> items;
    // The request ended without an end-of-transmission item (EXIT, the INFO query): the client waits
    // for the reply without having sent 12.
    bool unterminated = false;
    // Bytes of the items read so far. BYTE and TEXT data past the request limit is not kept: it is read
    // on in step and the request is answered with an error, so the session goes on.
    size_t bytesRead = 0;
    bool blobTooLong = false;
    // The engine ran out of memory while it kept the request's items: they are dropped, the rest of the
    // request is read on in step and answered with the out-of-memory error, so the session goes on.
    bool outOfMemory = false;
};

enum class ParseOutcome { Complete, Incomplete, Malformed };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Incomplete;
    size_t used = 0;    // bytes of the complete request; when incomplete, of its complete items
    size_t needed = 0;  // when incomplete: the least number of bytes worth parsing again
    std::string reason; // what made it malformed
};

// Limits on what a request may announce. A request holds the BYTE and TEXT values that go with it, so it
// may be as large as the largest client file the engine takes in.
constexpr size_t kMaxRequestBytes = 64u << 20;
constexpr int32_t kMaxLongValue = 1 << 20;

// Parses the request at the start of bytes; caps is the capability vector the engine announced (it
// decides the widths of some fields). out is empty for a new request, or holds the items of earlier calls
// that found it incomplete: then bytes are the same grown bytes and resume is the used count of the last
// call, or bytes start where that call stopped (the used bytes dropped) and resume is 0.
ParseResult parseRequest(std::string_view bytes, const sqli::Capabilities &caps, Request &out, size_t resume = 0);

} // namespace tsn::engine

#endif // TSN_ENGINE_REQUEST_H
