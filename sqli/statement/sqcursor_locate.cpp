// Finding or creating a statement or cursor record by name on the current connection's list.
//
// Names are identifiers checked under DELIMIDENT, or, with SQLI_LOCATE_CHECKED, taken as given (without
// trailing blanks). A name found moves to the head of the list. In XA mode a prepared statement belongs to
// the transaction in which it was located, unless the server keeps statements across transactions.
#include <cstdlib>
#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

// The identifier check of the data-type library.
extern "C" int _gchkname(const char *name, const char *delimident, char *out) __attribute__((weak));

namespace {

constexpr size_t kIdentifierMax = 128;
// An unchecked name is kept whole, but one longer than this cannot be any record's name.
constexpr size_t kUncheckedMax = 255;
constexpr int kKindMask = 0xFF;

// The DELIMIDENT setting that decides how names are checked and folded; NULL folds them.
const char *delimident_of(const connp *conn)
{
#ifdef TSN_CURSOR_XA
    (void)conn;
    return delimident != 0 ? "y" : nullptr;
#else
    return conn != nullptr ? conn->delimident : ggetenv("DELIMIDENT");
#endif
}

size_t length_without_blanks(const char *name)
{
    size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == ' ')
        --length;
    return length;
}

// The record name the caller means, or false with the error recorded.
bool record_name(const char *name, int flags, const connp *conn, std::string &out)
{
    size_t length = length_without_blanks(name);
    const char *delimited = delimident_of(conn);
    if ((flags & SQLI_LOCATE_CHECKED) == 0) {
        if (length == 0 || length > kIdentifierMax + 2) {
            _iqseterr(errnum::kBadStatement);
            return false;
        }
        if (_gchkname != nullptr) {
            char checked[2 * kIdentifierMax + 3] = {};
            std::string given(name, length);
            if (_gchkname(given.c_str(), delimited, checked) != 0) {
                _iqseterr(errnum::kBadStatement);
                return false;
            }
            out.assign(checked, strnlen(checked, sizeof checked - 1));
        } else {
            out.assign(name, length);
        }
    } else {
        if (length > kUncheckedMax) {
            _iqseterr(errnum::kBadStatement);
            return false;
        }
        out.assign(name, length);
    }
    if (delimited == nullptr && (flags & SQLI_LOCATE_KEEPCASE) == 0) {
        for (char &c : out)
            c = static_cast<char>(_qz2lowmap[static_cast<unsigned char>(c)]);
    }
    return true;
}

bool xa_rule_applies(uint32_t kind, sqlitcb *block)
{
    return block->xa_mode != 0 && kind == SQ_KIND_STATEMENT && _sqxa_keeps_statements(block) == 0;
}

sqcurnode *new_node(const std::string &name, uint32_t kind, sqcurnode *remembered, bool xa_copy, sqlitcb *block)
{
    auto *node = static_cast<sqcurnode *>(std::calloc(1, sizeof(sqcurnode)));
    char *copy = static_cast<char *>(std::malloc(name.size() + 1));
    if (node == nullptr || copy == nullptr) {
        std::free(node);
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    node->kind = kind;
    node->cursor.stmt_id = -1;
    node->cursor._SQCname = copy;
    if (xa_copy) {
        node->xa_xid = static_cast<sq_xid *>(std::malloc(sizeof(sq_xid)));
        bool text_ok = true;
        if (node->xa_xid != nullptr) {
            *node->xa_xid = block->xa_xid;
            if (remembered != nullptr && remembered->cursor.cmd_text != nullptr)
                text_ok = _sqcopycmdtxt(&node->cursor, remembered->cursor.cmd_text) == 0;
        }
        if (node->xa_xid == nullptr || !text_ok) {
            _sqfrcmdtxt(node->cursor.cmd_text);
            std::free(node->xa_xid);
            std::free(copy);
            std::free(node);
            return nullptr;
        }
        node->cursor.flags |= SQC_XA_UNPREPARED;
    }
    return node;
}

}  // namespace

extern "C" sqcursor *sqli_curs_locate(int, const char *name, int flags)
{
    sqlitcb *block = CheckGlobInit();
    const cursor_build::UnrecordedOutcome quiet(block);
    if (block == nullptr || _sqclrca(block) != 0)
        return nullptr;
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return nullptr;
    connp *conn = block->current_conn;
    if (name == nullptr) {
        _iqseterr(errnum::kBadStatement);
        return nullptr;
    }
    std::string wanted;
    if (!record_name(name, flags, conn, wanted))
        return nullptr;

    auto kind = static_cast<uint32_t>(flags & kKindMask);
    bool xa = xa_rule_applies(kind, block);
    bool no_transaction = block->xa_xid.format_id == -1;
    sqcurnode *remembered = nullptr;
    sqcurnode **list = _sqcurlist(conn);
    for (sqcurnode **link = list; *link != nullptr; link = &(*link)->next) {
        sqcurnode *node = *link;
        if (node->cursor._SQCname == nullptr || wanted != node->cursor._SQCname)
            continue;
        if (kind != SQ_KIND_EITHER && node->kind != kind)
            continue;
        if (xa) {
            if ((node->cursor.flags & SQC_XA_STALE) != 0)
                continue;
            bool same_transaction = node->xa_xid != nullptr && xa_cmp_xids(node->xa_xid, &block->xa_xid) != 0;
            if (!no_transaction && !same_transaction) {
                if (remembered == nullptr)
                    remembered = node;
                continue;
            }
        }
        *link = node->next;
        node->next = *list;
        *list = node;
        return &node->cursor;
    }

    bool xa_copy = xa && (!no_transaction || remembered != nullptr);
    sqcurnode *node = new_node(wanted, kind, remembered, xa_copy, block);
    if (node == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    node->next = *list;
    *list = node;
    return &node->cursor;
}
