/*
 * A request on a statement or cursor record goes to the server session that knows the record's statement:
 * a statement id means nothing in another session and could name one of that session's own statements.
 * Only the XA-style build, whose records outlive the connection current when they were made, ever finds
 * another connection; there the guard makes it current for the request and the previous one current
 * again after it.
 */
#ifndef TSN_SQLI_CURSOR_SESSION_H
#define TSN_SQLI_CURSOR_SESSION_H

#include "sqli/connection/connection.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

class HolderCurrent {
public:
    HolderCurrent(sqcursor *record, sqlitcb *block)
        : block_(block), previous_(block != nullptr ? block->current_conn : nullptr),
          holder_(record != nullptr && block != nullptr ? _sqcursor_holder(record, block) : nullptr)
    {
        if (holder_ != nullptr)
            set_cur_conn(holder_, block_);
    }
    ~HolderCurrent()
    {
        if (holder_ != nullptr)
            set_cur_conn(previous_, block_);
    }
    HolderCurrent(const HolderCurrent &) = delete;
    HolderCurrent &operator=(const HolderCurrent &) = delete;

private:
    sqlitcb *block_;
    connp *previous_;
    connp *holder_;
};

#endif
