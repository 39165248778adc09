// Database lists: the names a server sends for the database-list request, stored into the caller's
// buffer as far as it reaches, and the listing over every server that DBPATH names.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datetime.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/connection/connection.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

// A list reply is read name by name into one caller's buffer, where the texts lie back to back and
// the names array points at them. Count, position and remaining space move on together after each
// stored name, so several replies can fill the same buffer one after another. _asf_dblist relies
// on this: it opens a short-lived connection to each server in turn and appends that server's
// names. A name that does not fit is still read off the stream, which keeps the next length field
// in place.
constexpr unsigned kBadLength = 0xFFFF;
constexpr int32_t kWorkBuffer = 516;
constexpr size_t kFailureTextMax = 70;
// One byte is held back for the terminator.
constexpr size_t kSqlerrmText = sizeof(sqlca_s::sqlerrm) - 1;

// Comparison by the current locale's collation.
int collate(const char *a, const char *b)
{
    return frmcmpr(&a, &b);
}

gl_cv_desc *db_to_client()
{
    const RirEnv *env = CheckRirEnv();
    // Null means no conversion, and store_name then reads straight into the caller's buffer.
    return env->settings != nullptr && _sqdbapi == 0 ? env->settings->cv_db_to_client : nullptr;
}

// Stores one name of length bytes, read from the reply, at *position: false when it is dropped.
bool store_name(int32_t length, char **position, int32_t space, int32_t suffix_length, gl_cv_desc *cv,
                currpipe *pipe)
{
    if (cv == nullptr) {
        _igetpbuf(*position, length, pipe);
        (*position)[length] = '\0';
        return true;
    }
    // The bytes are read away even though the name is dropped, or the next length would be taken
    // from the middle of it.
    if (length > kWorkBuffer) {
        _igoblchars(length, pipe);
        return false;
    }
    char work[kWorkBuffer + 1];
    _igetpbuf(work, length, pipe);
    work[length] = '\0';
    int stopped = 0;
    // Conversion can change the length, so the limit is set on the output: with 100 bytes left and
    // a suffix of 4, at most 95 are written, leaving room for suffix and terminator. On failure
    // *position has not moved and the next name overwrites the attempt.
    int written = gcv_extbuf(cv, work, &length, *position, space - suffix_length - 1, &stopped);
    if (written <= 0 || stopped != 0)
        return false;
    (*position)[written] = '\0';
    return true;
}

void end_by_exit(sqlitcb *block, currpipe *pipe)
{
    _iputint(SQLI_EXIT, pipe);
    _iflushbuff(pipe);
    _sqr_ndone(block);
}

// The servers of a DBPATH text: every name after "//" up to the next ':' or '/'.
std::vector<std::string> servers_of(std::string_view text)
{
    std::vector<std::string> servers;
    for (size_t at = text.find("//"); at != std::string_view::npos; at = text.find("//", at)) {
        at += 2;
        size_t end = text.find_first_of(":/", at);
        std::string name(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (!name.empty())
            servers.push_back(std::move(name));
        if (end == std::string_view::npos)
            break;
        at = end;
    }
    // std::unique only removes neighbours, so the sort must come first and use the same collation.
    // Names that collate as equal count as one server.
    std::sort(servers.begin(), servers.end(),
              [](const std::string &a, const std::string &b) { return collate(a.c_str(), b.c_str()) < 0; });
    servers.erase(std::unique(servers.begin(), servers.end(),
                              [](const std::string &a, const std::string &b) {
                                  return collate(a.c_str(), b.c_str()) == 0;
                              }),
                  servers.end());
    return servers;
}

void add_failure(std::string &failures, const char *server)
{
    // A name that would take the text past the limit is left out whole, and a shorter one may
    // still follow: after 65 characters a name of 6 is skipped (72), one of 4 fits (70).
    std::string next = failures.empty() ? server : failures + "," + server;
    if (next.size() <= kFailureTextMax)
        failures = std::move(next);
}

}  // namespace

extern "C" {

int32_t _sqr_dblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                    const char *suffix, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return *block->sqlcode_ptr;
    _sqflip(block);
    int32_t code = _igetint(pipe);
    block->request_under_way = 0;
    if (code == SQLI_ERR) {
        _sqg_err(block);
    } else if (code == SQLI_DBLIST || code == SQLI_DBLIST2) {
        if (_sqg_dblist(count, names, max, position, space, suffix, block) != 0)
            return *block->sqlcode_ptr;
        // This reply has no closing code to read; the exit ends it. The other form, like an error
        // reply, goes on to the closing code below.
        if (code == SQLI_DBLIST2) {
            end_by_exit(block, pipe);
            return *block->sqlcode_ptr;
        }
    } else {
        _sqproterr(block, code);
        return *block->sqlcode_ptr;
    }
    code = _igetint(pipe);
    if (code == SQLI_EXIT)
        end_by_exit(block, pipe);
    else if (code != SQLI_EOT)
        _sqproterr(block, code);
    return *block->sqlcode_ptr;
}

int32_t _sqg_dblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                    const char *suffix, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return -1;
    const int32_t suffix_length = suffix != nullptr ? static_cast<int32_t>(std::strlen(suffix)) : 0;
    gl_cv_desc *cv = db_to_client();
    for (;;) {
        unsigned length = _igetunsigned(pipe);
        if (length == 0)
            return 0;
        if (length == kBadLength) {
            _sqproterr(block, static_cast<int32_t>(length));
            return -1;
        }
        int32_t n = static_cast<int32_t>(length);
        // The test is strict: 10 bytes with a suffix of 5 need 16, and are dropped when exactly 16
        // are left. The loop goes on, since the rest of the reply must be read and a shorter name
        // may still fit.
        if (*count >= max || n + suffix_length + 1 >= *space) {
            _igoblchars(n, pipe);
            continue;
        }
        if (!store_name(n, position, *space, suffix_length, cv, pipe))
            continue;
        // Measured again because conversion may have changed the length.
        int32_t stored = static_cast<int32_t>(std::strlen(*position));
        std::memcpy(*position + stored, suffix, static_cast<size_t>(suffix_length));
        stored += suffix_length;
        (*position)[stored] = '\0';
        // The entry points into the caller's buffer, so it is valid only as long as that buffer.
        names[*count] = *position;
        *count += 1;
        *position += stored + 1;
        *space -= stored + 1;
    }
}

int32_t _getdblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                   const char *suffix, int32_t first, sqlitcb *block)
{
    _sqs_dlist(block);
    _sqr_dblist(count, names, max, position, space, suffix, block);
    // Only the pointers from first on are reordered; earlier entries and the texts stay put. A
    // negative first keeps the server's order.
    if (first >= 0 && first < *count)
        std::sort(names + first, names + *count, [](const char *a, const char *b) { return collate(a, b) < 0; });
    return *block->sqlcode_ptr;
}

int32_t _asf_dblist(int32_t *count, char **names, int32_t max, char *buffer, int32_t space, sqlitcb *block)
{
    if (asf_init(block) != 0)
        return *block->sqlcode_ptr;
    char **servers = get_srv_list();
    if (servers == nullptr)
        return *block->sqlcode_ptr;
    // Names are appended after those the caller already has. *count is written only at the end, so
    // an early return leaves it as it was.
    int32_t total = *count;
    char *position = buffer;
    bool unreachable = false;
    std::string failures;
    for (char **server = servers; *server != nullptr; ++server) {
        // The target doubles as the suffix: database "stores" on server "one" is listed as
        // "stores@one".
        std::string target = std::string("@") + *server;
        connp *conn = alloc_connp(target.c_str(), nullptr, nullptr, 0);
        if (conn == nullptr) {
            free_srv_list(servers);
            return *block->sqlcode_ptr;
        }
        if (asf_connect(conn, nullptr, 0, block, 0) != 0) {
            free_connp(conn);
            // An unreachable server is noted and passed over; any other connect error ends the
            // whole listing.
            if (*block->sqlcode_ptr != errnum::kServerUnreachable) {
                free_srv_list(servers);
                set_cur_conn(nullptr, block);
                return *block->sqlcode_ptr;
            }
            unreachable = true;
        } else if (set_conn_globals(conn, block) != 0) {
            // set_conn_globals has already left the connection when it fails, so the record can be
            // freed after the disconnect.
            asf_disconnect(conn->pipe->status.ascid);
            free_connp(conn);
        } else {
            std::string suffix = target;
            // Counted apart from total, so a server's names are kept only when both listing and
            // disconnect succeed. Otherwise the next server reuses their slots in the names array.
            int32_t so_far = total;
            int32_t listed = _getdblist(&so_far, names, max, &position, &space, suffix.c_str(), total, block);
            if (asf_disconnect(conn->pipe->status.ascid) == 0 && listed == 0)
                total = so_far;
            // set_cur_conn writes to the connection it leaves, so this must come before the record
            // is freed.
            set_cur_conn(nullptr, block);
            free_connp(conn);
        }
        // The error is cleared so that it is not taken for a failure of the next server; the
        // server's name is kept for sqlerrm.
        if (*block->sqlcode_ptr != 0) {
            _sqclrca(block);
            add_failure(failures, *server);
        }
    }
    free_srv_list(servers);
    set_cur_conn(nullptr, block);
    *count = total;
    // The loop has cleared this code, so it is set again here, even when other servers gave names.
    if (unreachable) {
        *block->sqlcode_ptr = errnum::kServerUnreachable;
        block->sqlca_ptr->sqlcode = errnum::kServerUnreachable;
    }
    size_t n = std::min(failures.size(), kSqlerrmText);
    std::memcpy(block->sqlca_ptr->sqlerrm, failures.data(), n);
    block->sqlca_ptr->sqlerrm[n] = '\0';
    return *block->sqlcode_ptr;
}

char **get_srv_list(void)
{
    char *dbpath = asf_dbpath();
    if (dbpath == nullptr)
        return nullptr;
    std::vector<std::string> servers = servers_of(dbpath);
    std::free(dbpath);
    // The extra zeroed slot ends the list, and a partly filled list is ended too, so free_srv_list
    // can take it. With no servers the result is an empty list, not null.
    auto **list = static_cast<char **>(std::calloc(servers.size() + 1, sizeof(char *)));
    if (list == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        list[i] = strdup(servers[i].c_str());
        if (list[i] == nullptr) {
            free_srv_list(list);
            _iqseterr(errnum::kNoMemory);
            return nullptr;
        }
    }
    return list;
}

void free_srv_list(char **servers)
{
    if (servers == nullptr)
        return;
    for (char **server = servers; *server != nullptr; ++server)
        std::free(*server);
    std::free(servers);
}

}  // extern "C"
