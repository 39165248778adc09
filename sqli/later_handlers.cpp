// Stand-ins for the reply handlers and helpers that belong to the describe, reassociation, file-transfer,
// fast-path, statement-record, insert-cursor and connection code, which is not part of the library yet.
// A reply item that only such code can read is a protocol error here: it is recorded and the reply loop
// stops, because the item cannot be read in step. Each function leaves this file when its real
// implementation arrives.
#include "sqli/msgstream.h"
#include "sqli/replyloop.h"

namespace {

void unreadable(sqlitcb *block, int32_t code)
{
    _sqproterr(block, code);
    _sqr_stop(block);
}

}  // namespace

extern "C" {

void _sqg_desc(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_DESCRIBE); }
void _sqg_idesc(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_IDESCRIBE); }
void _sqg_reassoc(sqlitcb *block) { unreadable(block, SQLI_REASSOC); }
void _sqg_file_to_file(sqlitcb *block) { unreadable(block, SQLI_FILE); }
void _sqg_getroutine(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_GETROUTINE); }
void _sqg_fproutine(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_FPROUTINE); }
void _sqg_fparam(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_FPARAM); }

void _sqstealinfo(sqcursor *, sqcursor *) {}

sqdrw_store *_iqlocate_drw_store(sqcursor *)
{
    return nullptr;
}

// Without the insert-cursor code no buffer grows for variable-length rows: such a row is dropped.
int allocate_var_tuple_buffer(sqcursor *, int32_t, sqlitcb *)
{
    _iqseterr(-408);
    return -1;
}

int sqli_connect_close(int32_t, const char *, int32_t, int32_t)
{
    return 0;
}

int _sqchkdiscon(void)
{
    return 0;
}

}  // extern "C"

// The wire form of a collection carries its type description, whose record belongs to the collection
// library; until that record exists a collection cannot be sent and is refused as having no description.
extern "C" coll_t *_iputcollection(coll_t *value, currpipe *)
{
    _iqseterr(-9969);
    return value;
}
