// config.cpp - concsm.cfg: reads the file into the library context's descriptors and checks them.
//
// A line is either entries, each a name with one to three strings in parentheses (library, global
// parameters, connection parameters), separated by commas, or a cascade: a new name followed by its
// members, each an earlier name or an inline entry. Names compare without regard to case.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "css/cssint.h"
#include "oslib/hosts/users.h"

using namespace css;

namespace {

constexpr int kLineMax = 1023;        // characters of a line, without its newline
constexpr int kStringMax = 1023;
constexpr int kIdentMax = 31;

// Codes of the line parser, turned into status codes by compileStatus.
constexpr int kSyntax = -1;
constexpr int kMemory = -2;
constexpr int kRedefined = -3;
constexpr int kUndefined = -4;
constexpr int kNoLibrary = -5;

std::string g_callerKind;   // empty: ask callerid()

bool isIdentChar(char c)
{
    return c == '_' || std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The library key of this process: "client" for the client library, "server" for a server; empty for
// any other caller kind.
std::string libraryKey()
{
    char kind[16] = {};
    if (!g_callerKind.empty())
        std::snprintf(kind, sizeof kind, "%s", g_callerKind.c_str());
    else
        callerid(kind);
    if (std::strcmp(kind, "server") == 0)
        return "server";
    if (std::strcmp(kind, "rovanek") == 0)
        return "client";
    return {};
}

// The library path for this side. A text with "key=value" items separated by commas gives the value
// of this side's key: every character after the '=' up to the next comma, as written. A key is matched
// as a whole item (blanks around it allowed), never inside another item's path.
std::string selectLibrary(std::string_view text, const std::string &key)
{
    if (text.find('=') == std::string_view::npos)
        return std::string(text);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && equalNoCase(trim(item.substr(0, eq)), key))
            return std::string(item.substr(eq + 1));
    }
    return {};
}

class LineParser {
public:
    explicit LineParser(csslibctx *ctx) : ctx_(ctx) {}

    int parse(const char *line)
    {
        Lexer lex{line};
        csm_descr *cascade = nullptr;
        for (;;) {
            std::string text;
            const Unit unit = lex.next(text);
            if (unit == Unit::Error || unit == Unit::String)
                return kSyntax;
            const char delim = lex.delimiter();
            if (unit == Unit::None) {
                if (delim == ',') {
                    ++lex.p;
                    continue;
                }
                return delim == '\0' ? 0 : kSyntax;
            }
            if (csm_descr *known = css_find_csm_descr(ctx_, text.c_str())) {
                if (cascade == nullptr || (delim != ',' && delim != '\0'))
                    return kRedefined;
                cascade->members.push_back(known);
                if (delim == ',')
                    ++lex.p;
                continue;
            }
            auto *fresh = new (std::nothrow) csm_descr;
            if (fresh == nullptr)
                return kMemory;
            fresh->name = text;
            ctx_->descrs.push_back(fresh);
            if (delim == '(') {
                ++lex.p;
                if (const int rc = options(lex, fresh); rc != 0)
                    return rc;
                if (cascade != nullptr)
                    cascade->members.push_back(fresh);
            } else if (delim == ',' || delim == '\0') {
                return kUndefined;
            } else if (isIdentChar(delim)) {
                fresh->cascade = true;
                cascade = fresh;
            } else {
                return kSyntax;
            }
        }
    }

private:
    // Up to three strings separated by commas, then ')'; a comma right before the ')' is a syntax error.
    int options(Lexer &lex, csm_descr *d)
    {
        int count = 0;
        for (;;) {
            std::string text;
            const Unit unit = lex.next(text);
            const char delim = lex.delimiter();
            // Empty parentheses end here; after a comma a string must follow.
            if (unit == Unit::None && delim == ')' && count == 0)
                break;
            if (unit != Unit::String || ++count > 3)
                return kSyntax;
            if (count == 1) {
                const std::string key = libraryKey();
                if (key.empty())
                    return kMemory;
                d->library = selectLibrary(text, key);
                d->hasLibrary = !d->library.empty();
            } else if (count == 2) {
                d->globalParams = text;
                d->hasGlobal = true;
            } else {
                d->connParams = text;
                d->hasConn = true;
            }
            if (delim == ')')
                break;
            if (delim != ',')
                return kSyntax;
            ++lex.p;
        }
        ++lex.p;
        return d->hasLibrary || css_csm_static_link(d) == 0 ? 0 : kNoLibrary;
    }

    csslibctx *ctx_;
};

int compileStatus(css_status *st, int parserCode)
{
    switch (parserCode) {
    case kSyntax: return css_err(st, CSS_E_SYNTAX);
    case kMemory: return css_err(st, CSS_E_NOMEM);
    case kRedefined: return css_err(st, CSS_E_REDEFINED);
    case kUndefined: return css_err(st, CSS_E_UNDEFINED);
    case kNoLibrary: return css_err(st, CSS_E_NOLIB);
    default: return css_err(st, CSS_E_PARSE, static_cast<long>(parserCode));
    }
}

// The file handle of css_ioopen: the stream.
struct FileReader {
    FILE *f;
};

}  // namespace

// Only a regular file is a configuration: a directory opens for reading on this system and would read
// as an empty file, so that every module it should name went missing without a word.
extern "C" void *css_ioopen(const char *path)
{
    if (path == nullptr)
        return nullptr;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE *f = ::fdopen(fd, "r");
    if (f == nullptr) {
        ::close(fd);
        return nullptr;
    }
    auto *reader = new (std::nothrow) FileReader{f};
    if (reader == nullptr)
        std::fclose(f);
    return reader;
}

// A line longer than the limit is refused, never read as several lines.
extern "C" int css_ioread_line(void *handle, char *buf, int size)
{
    if (handle == nullptr || buf == nullptr || size <= 0)
        return -1;
    FILE *f = static_cast<FileReader *>(handle)->f;
    int n = 0;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n >= size - 1 || n >= kLineMax) {
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            return -2;
        }
        buf[n++] = static_cast<char>(c);
    }
    if (!any)
        return -1;
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n'))
        --n;
    buf[n] = '\0';
    return n > 0 ? n - 1 : 0;
}

extern "C" int css_ioclose(void *handle)
{
    auto *reader = static_cast<FileReader *>(handle);
    if (reader == nullptr)
        return -1;
    const int rc = std::fclose(reader->f);
    delete reader;
    return rc == 0 ? 0 : -1;
}

extern "C" void cssio_init(css_file_ops *ops)
{
    if (ops != nullptr)
        *ops = css_file_ops{css_ioopen, css_ioread_line, css_ioclose};
}

namespace {
}  // namespace

namespace css {

Unit Lexer::next(std::string &text)
{
    text.clear();
    while (*p != '\0' && isBlank(*p))
        ++p;
    Unit unit = Unit::None;
    const char c = *p;
    if (c == '"') {
        ++p;
        while (*p != '\0' && *p != '"') {
            if (text.size() < static_cast<size_t>(kStringMax))
                text.push_back(*p);
            ++p;
        }
        if (*p == '"')
            ++p;
        unit = Unit::String;
    } else if (c == '(' || c == ')' || c == ',' || c == '\0') {
        return Unit::None;
    } else if (c == '#') {
        p += std::strlen(p);
        return Unit::None;
    } else if (isIdentChar(c)) {
        while (isIdentChar(*p)) {
            if (text.size() < static_cast<size_t>(kIdentMax))
                text.push_back(*p);
            ++p;
        }
        unit = Unit::Identifier;
    } else {
        return Unit::Error;
    }
    while (*p != '\0' && isBlank(*p))
        ++p;
    return unit;
}

}  // namespace css

extern "C" {

void css_set_caller_kind(const char *kind)
{
    g_callerKind = kind != nullptr ? kind : "";
}

csslibctx *css_libctx_new(void)
{
    return new (std::nothrow) csslibctx;
}

csm_descr *css_find_csm_descr(csslibctx *ctx, const char *name)
{
    if (ctx == nullptr || name == nullptr)
        return nullptr;
    for (csm_descr *d : ctx->descrs)
        if (equalNoCase(d->name, name))
            return d;
    return nullptr;
}

int css_compile_csm_list(csslibctx *ctx, css_line_reader reader, void *arg, css_status *st)
{
    if (ctx == nullptr || reader == nullptr)
        return css_err(st, CSS_E_NOLIBCTX);
    char line[kLineMax + 2];
    LineParser parser(ctx);
    for (;;) {
        const int last = reader(arg, line, sizeof line);
        if (last == -1)
            return 0;
        if (last == -2)
            return css_err(st, CSS_E_SYNTAX);
        if (last == 0)
            continue;
        int rc = 0;
        try {
            rc = parser.parse(line);
        } catch (const std::bad_alloc &) {
            rc = kMemory;
        }
        if (rc != 0)
            return compileStatus(st, rc);
    }
}

int css_verify_csm_list(csslibctx *ctx, css_status *st)
{
    if (ctx == nullptr)
        return css_err(st, CSS_E_NOLIBCTX);
    for (csm_descr *d : ctx->descrs) {
        if (d->name.empty())
            return css_err(st, CSS_E_UNNAMED);
        for (csm_descr *m : d->members)
            if (m == d)
                return css_err(st, CSS_E_SELFCASCADE, d->name.c_str());
        if (!d->cascade && !d->hasLibrary && d->init == nullptr)
            return css_err(st, CSS_E_LEAFNOLIB, d->name.c_str());
    }
    return 0;
}

int css_init(csslibctx **out, const char *path, css_status *st)
{
    if (out == nullptr)
        return css_err(st, CSS_E_NOLIBCTX);
    *out = nullptr;
    css_file_ops io{};
    cssio_init(&io);
    void *file = io.open(path);
    if (file == nullptr)
        return css_err(st, CSS_E_OPEN, path != nullptr ? path : "");
    csslibctx *ctx = css_libctx_new();
    if (ctx == nullptr) {
        io.close(file);
        return css_err(st, CSS_E_NOMEM);
    }
    const int rc = css_compile_csm_list(ctx, io.read_line, file, st);
    io.close(file);
    if (rc != 0 || css_verify_csm_list(ctx, st) != 0) {
        css_status scratch{};
        css_terminate(&ctx, &scratch);
        return -1;
    }
    *out = ctx;
    return 0;
}

int css_terminate(csslibctx **ctx, css_status *st)
{
    if (ctx != nullptr && *ctx != nullptr) {
        for (csm_descr *d : (*ctx)->descrs) {
            unloadDescr(d);
            delete d;
        }
        delete *ctx;
        *ctx = nullptr;
    }
    if (st != nullptr)
        st->code = 0;
    return 0;
}

int css_descr_count(const csslibctx *ctx)
{
    return ctx != nullptr ? static_cast<int>(ctx->descrs.size()) : 0;
}

int css_descr_at(const csslibctx *ctx, int index, css_descr_view *view)
{
    if (ctx == nullptr || view == nullptr || index < 0 || index >= css_descr_count(ctx))
        return -1;
    const csm_descr *d = ctx->descrs[static_cast<size_t>(index)];
    view->name = d->name.c_str();
    view->library = d->hasLibrary ? d->library.c_str() : nullptr;
    view->global_params = d->hasGlobal ? d->globalParams.c_str() : nullptr;
    view->conn_params = d->hasConn ? d->connParams.c_str() : nullptr;
    view->members = static_cast<int>(d->members.size());
    view->load_state = static_cast<int>(d->loadState);
    return 0;
}

const char *css_descr_member(const csslibctx *ctx, int index, int member)
{
    if (ctx == nullptr || index < 0 || index >= css_descr_count(ctx))
        return nullptr;
    const csm_descr *d = ctx->descrs[static_cast<size_t>(index)];
    if (member < 0 || static_cast<size_t>(member) >= d->members.size())
        return nullptr;
    return d->members[static_cast<size_t>(member)]->name.c_str();
}

}  // extern "C"
