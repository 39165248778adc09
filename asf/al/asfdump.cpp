// asfdump.cpp - the association layer's trace dump, switched on by TESSARANASFDBG.
//
// The variable holds category and option letters, then optionally ':' and a file name; without a file
// the records go to the standard error stream. Each record (a comment, a message buffer, a status block
// or an error) is a header line, a body and an empty line, flushed at once.
//
// The trace file is created with mode 0600 and never through a symbolic link; an existing file is reused
// only when it is a regular file of this user. A path naming a terminal or /dev/null (also through a
// link, as /dev/stderr is) or a FIFO of this user with a reader is written to as it is; when that reader
// goes, the trace stops with a message instead of the program ending on SIGPIPE. A trace file
// that cannot be opened is reported once and the trace goes to the standard error stream. The data of
// buffers that carry a connect request or a PAM answer (which hold passwords) is not dumped: the record
// says how many bytes were withheld.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "asf/al/alcs.h"
#include "oslib/control/codeplace.h"
#include "oslib/control/ostcb.h"
#include "oslib/files/traceoutput.h"
#include "envtable.h"

namespace {

struct Letter {
    char    letter;
    int32_t categories;
    int32_t options;
};

constexpr std::array<Letter, 7> kLetters{{
    {'A', ASF_DBG_CONN | ASF_DBG_ERROR | ASF_DBG_OPER | ASF_DBG_S, 0},
    {'C', ASF_DBG_CONN, 0},
    {'E', ASF_DBG_ERROR, 0},
    {'O', ASF_DBG_OPER, 0},
    {'S', ASF_DBG_S, 0},
    {'l', 0, ASF_DBG_OPT_LINE},
    {'t', 0, ASF_DBG_OPT_TIME},
}};

// Category letters in the order the header prints them.
constexpr std::array<std::pair<int32_t, char>, 4> kCategoryOrder{{
    {ASF_DBG_CONN, 'C'}, {ASF_DBG_OPER, 'O'}, {ASF_DBG_S, 'S'}, {ASF_DBG_ERROR, 'E'}}};

FILE *traceStream(const asfglbctl *glb)
{
    // Standard error as a trace output: a reader of it that has gone stops the trace, not the program.
    return glb->dbgstream != nullptr ? glb->dbgstream : tsn::oslib::standardErrorTraceStream();
}

uint16_t load16(const char *p)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// Whether a buffer holds a connect request (binary or ASCII form, with or without its session header,
// or a multiplexed one) or a PAM answer: those carry a password and their data is never dumped.
bool holdsSecret(const rscbufctl *buf)
{
    constexpr uint16_t kConnectCode = 100;        // binary connect request
    constexpr uint16_t kPamResponse = 130;        // SQLI PAM answer
    constexpr unsigned char kSessionConnect = 1;  // session header kinds that carry a connect request
    constexpr unsigned char kSessionMuxConnect = 10;
    constexpr int kHeader = 6;
    if (buf->p == nullptr || buf->size <= 0)
        return false;
    const std::string_view data(buf->p, static_cast<size_t>(buf->size));
    auto sessionConnect = [](unsigned char kind) { return kind == kSessionConnect || kind == kSessionMuxConnect; };
    if (buf->buff != nullptr && buf->p - buf->buff >= kHeader &&
        sessionConnect(static_cast<unsigned char>(buf->p[2 - kHeader])))
        return true;
    if (data.size() >= 2 && (load16(data.data()) == kConnectCode || load16(data.data()) == kPamResponse))
        return true;
    if (data.size() >= kHeader && load16(data.data()) == data.size() &&
        sessionConnect(static_cast<unsigned char>(data[2])))
        return true;
    // ASCII form: "vadidez ..." or its header written as "sq" and eight characters in front of it.
    constexpr size_t kAsciiHeader = 10;
    return data.starts_with("vadidez") ||
           (data.size() > kAsciiHeader && data.starts_with("sq") && data.substr(kAsciiHeader).starts_with("vadidez"));
}

int32_t getBufLen(int32_t kind, const void *data)
{
    if (data == nullptr)
        return 0;
    switch (kind) {
    case ASF_REC_COMMENT: return static_cast<int32_t>(std::strlen(static_cast<const char *>(data)) + 1);
    case ASF_REC_BUFFER: return static_cast<const rscbufctl *>(data)->size;
    case ASF_REC_SVCEXEC: return static_cast<int32_t>(sizeof(svcexec));
    case ASF_REC_ERROR: return 8;
    default: return 0;
    }
}

void dmpTmstamp(FILE *out)
{
    const time_t now = time(nullptr);
    std::fputs(tsn_ctime(&now), out);
    std::fflush(out);
}

void dmpLineInfo(FILE *out, const char *file, int32_t line)
{
    std::fprintf(out, "file: %-24s    line#: %-10d\n", file != nullptr ? file : "", line);
    std::fflush(out);
}

void dmpHeader(FILE *out, void *ascid, int32_t direction, int32_t categories, int32_t kind, const void *data)
{
    const char *io = direction == ASF_DIR_IN ? "I" : direction == ASF_DIR_OUT ? "O" : direction == ASF_DIR_NONE ? "N/A" : "?";
    char cats[5] = {};
    size_t n = 0;
    for (auto [bit, letter] : kCategoryOrder)
        if (categories & bit)
            cats[n++] = letter;
    constexpr const char *kinds[] = {"comment", "buffer", "svcexec", "error"};
    const char *type = kind >= 0 && kind <= ASF_REC_ERROR ? kinds[kind] : "?";
    std::fprintf(out, "ascid: 0x%-8lx    i/o: %-4s    cat: %-4s    type: %-8.8s    len: %-10d\n",
                 reinterpret_cast<unsigned long>(ascid), io, cats, type, getBufLen(kind, data));
    std::fflush(out);
}

void dmpHexData(FILE *out, const void *data, int32_t length)
{
    if (data == nullptr) {
        std::fputs("(null)\n", out);
        std::fflush(out);
        return;
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (int32_t i = 0; i < length; ++i) {
        std::fprintf(out, "  %2x", bytes[i]);
        if ((i + 1) % 16 == 0)
            std::fputc('\n', out);
    }
    std::fputc('\n', out);
    std::fflush(out);
}

void dmpRawData(FILE *out, const rscbufctl *buf)
{
    if (buf == nullptr) {
        std::fputs("(null)\n", out);
        std::fflush(out);
        return;
    }
    std::fprintf(out, "rscbufctl: 0x%-8lx   p: 0x%-8lx    size: %-6d    type: %-4d    next: 0x%-8lx\n",
                 reinterpret_cast<unsigned long>(buf), reinterpret_cast<unsigned long>(buf->p), buf->size,
                 buf->type, reinterpret_cast<unsigned long>(buf->next));
    std::fprintf(out, "                      buff: 0x%-8lx    lbuff: %-6d    p_offset: %-4d\n",
                 reinterpret_cast<unsigned long>(buf->buff), buf->lbuff, buf->p_offset);
    if (buf->p == buf->buff) {
        std::fputs("Entire rscbufctl buffer is data.\n", out);
    } else {
        std::fputs("rscbufctl buffer header:\n", out);
        int64_t header = buf->p != nullptr && buf->buff != nullptr ? buf->p - buf->buff : 0;
        if (header < 0 || (buf->lbuff > 0 && header > buf->lbuff))
            header = 0;
        dmpHexData(out, buf->buff, static_cast<int32_t>(header));
    }
    std::fputs("rscbufctl buffer data:\n", out);
    if (holdsSecret(buf))
        std::fprintf(out, "  (%d bytes withheld: connect or authentication data)\n", buf->size);
    else
        dmpHexData(out, buf->p, buf->size > 0 ? buf->size : 0);
    std::fflush(out);
}

void dmpSvcExec(FILE *out, const svcexec *status)
{
    if (status == nullptr) {
        std::fputs("(null)\n", out);
        std::fflush(out);
        return;
    }
    char text[ASF_ERRSTR_LEN];
    std::memcpy(text, status->errstr, sizeof text);
    text[sizeof text - 1] = '\0';
    std::fprintf(out, "  asfcode: %-10d    oserr: %-10d      errstr: %s\n", status->asfcode, status->oserr,
                 text[0] != '\0' ? text : "null");
    std::fprintf(out, "  ascid: 0x%-8lx      flags: %-10d      timeout: %-10d\n",
                 reinterpret_cast<unsigned long>(status->ascid), status->flags, status->timeout);
    std::fprintf(out, "  asyncfunc: 0x%-8lx  asyncid: 0x%-8lx\n",
                 reinterpret_cast<unsigned long>(status->asyncfunc),
                 reinterpret_cast<unsigned long>(status->asyncid));
    std::fflush(out);
}

void dmpAsfErr(FILE *out, const void *data)
{
    int32_t words[2] = {};
    if (data != nullptr)
        std::memcpy(words, data, sizeof words);
    std::fprintf(out, "  asfcode: %-10d    oserr: %-10d\n", words[0], words[1]);
    std::fflush(out);
}

void dmpBuffer(FILE *out, int32_t kind, const void *data)
{
    switch (kind) {
    case ASF_REC_COMMENT:
        std::fprintf(out, "  %s\n", data != nullptr ? static_cast<const char *>(data) : "(null)");
        std::fflush(out);
        break;
    case ASF_REC_BUFFER: dmpRawData(out, static_cast<const rscbufctl *>(data)); break;
    case ASF_REC_SVCEXEC: dmpSvcExec(out, static_cast<const svcexec *>(data)); break;
    case ASF_REC_ERROR: dmpAsfErr(out, data); break;
    default: break;
    }
}

void dmpFHdr(FILE *out, const char *value)
{
    std::fprintf(out, "%s  %s\n", "ASF Debug Dump", "version 6.0");
    const time_t now = time(nullptr);
    std::fprintf(out, "Dump created on: %s", tsn_ctime(&now));
    std::fprintf(out, "TESSARANASFDBG = %s\n\n", value);
    std::fflush(out);
}

void switchOff(asfglbctl *glb)
{
    glb->dbgcat = 0;
    glb->dbgopt = 0;
}

}  // namespace

extern "C" char *tsn_ctime(const time_t *when)
{
    static thread_local char text[64];
    if (when == nullptr || ctime_r(when, text) == nullptr)
        text[0] = '\0';
    return text;
}

extern "C" void asfDbgClose(void)
{
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return;
    if (glb->dbgstream != nullptr)
        std::fclose(glb->dbgstream);
    glb->dbgstream = nullptr;
    switchOff(glb);
}

extern "C" int32_t asfDbgSetup(void)
{
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return -1;
    asfDbgClose();
    const char *value = idx_ggetenv("TESSARANASFDBG", TSN_ENV_TESSARANASFDBG);
    if (value == nullptr)
        return 0;

    int32_t categories = 0;
    int32_t options = 0;
    const char *c = value;
    for (; *c != '\0' && *c != ':'; ++c) {
        const Letter *found = nullptr;
        for (const Letter &l : kLetters)
            if (l.letter == *c)
                found = &l;
        if (found == nullptr) {
            std::fprintf(tsn::oslib::standardErrorTraceStream(), "Error: invalid option or category - %c \n", *c);
            std::fflush(tsn::oslib::standardErrorTraceStream());
            switchOff(glb);
            return -1;
        }
        categories |= found->categories;
        options |= found->options;
    }
    if (*c == ':' && c[1] != '\0') {
        const char *path = c + 1;
        // A trace that cannot be written where asked goes to the standard error stream: the trace
        // never stops the program from working.
        FILE *stream = tsn::oslib::openTraceStream(path, tsn::oslib::TraceOpen::Replace);
        if (stream == nullptr) {
            std::fprintf(tsn::oslib::standardErrorTraceStream(), "Error: can't open file - %s\n", path);
            std::fflush(tsn::oslib::standardErrorTraceStream());
        } else {
            dmpFHdr(stream, value);
        }
        glb->dbgstream = stream;
    }
    glb->dbgcat = categories;
    glb->dbgopt = options;
    return 0;
}

extern "C" int32_t asfDbgInit(void)
{
    if (getASFGLBCTL() == nullptr)
        return -1;
    return asfDbgSetup();
}

extern "C" TSN_ROUND_TRIP int32_t asfDbgOn(int32_t categories)
{
    const asfglbctl *glb = getASFGLBCTL();
    return glb != nullptr && (glb->dbgcat & categories) != 0;
}

extern "C" int32_t asfDebug(int32_t categories, void *ascid, int32_t direction, int32_t kind, const void *data,
                            const char *file, int32_t line)
{
    const asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return -1;
    if ((glb->dbgcat & categories) == 0)
        return 0;
    FILE *out = traceStream(glb);
    if (glb->dbgopt & ASF_DBG_OPT_TIME)
        dmpTmstamp(out);
    if (glb->dbgopt & ASF_DBG_OPT_LINE)
        dmpLineInfo(out, file, line);
    dmpHeader(out, ascid, direction, categories, kind, data);
    dmpBuffer(out, kind, data);
    std::fputc('\n', out);
    std::fflush(out);
    return 0;
}
