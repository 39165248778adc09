// present_internal.h - helpers shared by the presentation services' files.
#ifndef ASF_PFSLSQI_PRESENT_INTERNAL_H
#define ASF_PFSLSQI_PRESENT_INTERNAL_H

#include <string>

#include "asf/asfcss/asfcss.h"
#include "asf/pfslsqi/present.h"
#include "asf/tl/transport.h"

namespace pfsvc {

constexpr int32_t kMemClass = 1;
constexpr int32_t kMessageSize = ASC_REQBUF_SIZE;   // a connect request or answer, codes included
constexpr int32_t kMaxErrText = 428;               // what a status text may hold of a server name

inline void setCode(svcexec *st, int32_t code, int32_t oserr = 0)
{
    st->asfcode = code;
    st->oserr = oserr;
}

inline int32_t fail(svcexec *st, int32_t code, int32_t oserr = 0)
{
    setCode(st, code, oserr);
    return -1;
}

// Messages go through the communication support modules only once their context is established, and
// only in the directions that the modules process; the other direction goes to the session as it is.
inline bool supportSends(svcexec *st)
{
    return is_css_context_established(st) != 0 && is_css_send_enabled(st) != 0;
}

inline bool supportReceives(svcexec *st)
{
    return is_css_context_established(st) != 0 && is_css_recv_enabled(st) != 0;
}

// The presentation part of the status block's association, or null (no block, or no SQL part).
pfPart *partOfStatus(svcexec *st);

// Completes a prefix block from a candidate entry: an empty prefix or protocol takes the entry's, a level
// of -1 becomes 61 and a last word of -1 becomes 1.
void completePrefix(pfPrefix &pb, const NSEntry &entry);

// The address "host|service|protocol[|...]" with its protocol part replaced by protocol (at most 8
// characters; an empty protocol keeps the address). A gateway's host part ("||ipcpip&...") keeps its own
// '|'. False when the address has no two '|' after its host part.
bool withProtocol(const char *address, const char *protocol, std::string &out);

// Whether an entry prefix belongs to the servers reached directly at the transport (no session layer).
bool isDirectKind(const char *prefix);

// The 8-character text of a fixed field as a string (stops at a NUL).
std::string fixedText(const char *field, size_t width);

// Copies a string into a fixed 8-character field, NUL-padded.
void setFixed8(char *field, const std::string &text);

// A message buffer of the connect exchange (the session layer's), freed on scope exit.
struct MessageBuffer {
    rscbufctl *buf = nullptr;
    MessageBuffer() = default;
    MessageBuffer(const MessageBuffer &) = delete;
    MessageBuffer &operator=(const MessageBuffer &) = delete;
    ~MessageBuffer();
    bool allocate(int32_t size);
};

// The connection information of an accept, freed on scope exit.
struct ConInfo {
    tlconinfo *info = nullptr;
    ConInfo() = default;
    ConInfo(const ConInfo &) = delete;
    ConInfo &operator=(const ConInfo &) = delete;
    ~ConInfo();
};

}  // namespace pfsvc

#endif  // ASF_PFSLSQI_PRESENT_INTERNAL_H
