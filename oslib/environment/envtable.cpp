// The run-time environment table Tes_EVars: its rows, the setting of a value (ginsenv), the process
// environment additions (gputenv) and the release of the table.

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "oslib/environment/envinternal.h"
#include "oslib/environment/envkept.h"
#include "oslib/control/ostcb.h"

namespace {

char emptyText[1] = {'\0'};

const dvar *userRows = nullptr; // Tes_UDVars

// A text given to putenv, chained to the ones given before it.
struct HandedOverText {
    HandedOverText *next;
};
HandedOverText *handedOver = nullptr;

bool isSharedEmpty(const char *v) { return v == EnvEmptyVal; }

void freeValue(char *v)
{
    if (!isSharedEmpty(v))
        std::free(v);
}

#ifdef TSN_THREADSAFE
// Values a row held before ginsenv replaced them. Another thread may still read one that ggetenv gave
// it, so they stay until the table itself is released (the list is never destroyed, so they stay
// reachable to the end of the process). Used under the table's hold.
std::vector<char *> &replacedValues()
{
    static auto *values = new std::vector<char *>;
    return *values;
}

// Takes the row's old value out of use: false (nothing changed) when it cannot be kept for lack of memory.
bool retire(char *old)
{
    if (!old || isSharedEmpty(old))
        return true;
    try {
        replacedValues().push_back(old);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void freeReplacedValues()
{
    for (char *v : replacedValues())
        std::free(v);
    replacedValues().clear();
}
#else
// One thread: nobody else holds the old value.
bool retire(char *old)
{
    if (old)
        freeValue(old);
    return true;
}

void freeReplacedValues() {}
#endif

int fail(int code)
{
    gerrno = code;
    return code;
}

} // namespace

namespace tsn::env {

RunTable &runTable()
{
    static RunTable table;
    return table;
}

evar *search_evar(const char *name)
{
    RunTable &t = runTable();
    // A built-in row stands at its own position, ahead of every additional row.
    const int position = builtinPosition(name);
    if (position >= 0) {
        evar *row = position < t.count ? &t.rows[position] : nullptr;
        return row && row->name && std::strcmp(row->name, name) == 0 ? row : nullptr;
    }
    for (int i = Num_DVals; i < t.count && t.rows[i].name; ++i) {
        if (std::strcmp(t.rows[i].name, name) == 0)
            return &t.rows[i];
    }
    return nullptr;
}

const dvar *userDefinedRows() { return userRows; }

bool tableBuilt()
{
    TSN_ENV_TABLE_LOCK();
    return runTable().rows != nullptr;
}

} // namespace tsn::env

using namespace tsn::env;

extern "C" {

char *const EnvEmptyVal = emptyText;

int ginsenv(const char *name, const char *value, evar *row)
{
    gerrno = 0;
    if (!name)
        return fail(TSN_ENV_ENONAME);
    if (!row && greadenv() == TSN_ENV_ENOMEM && !tableBuilt())
        return fail(TSN_ENV_ENOMEM); // a value set before the first lookup goes into the table, not into nothing
    TSN_ENV_TABLE_LOCK();
    if (!row) {
        gerrno = 0;
        row = search_evar(name);
        if (!row)
            return fail(TSN_ENV_ENOTFOUND);
    }
    if (value && row->maxlen > 0 && std::strlen(value) > static_cast<size_t>(row->maxlen))
        return fail(TSN_ENV_ETOOLONG);
    if (row->value == value || (row->value && value && std::strcmp(row->value, value) == 0))
        return 0;
    char *newValue = nullptr;
    if (value) {
        if (*value == '\0' || row->maxlen == -1) {
            newValue = EnvEmptyVal;
        } else if (!(newValue = strdup(value))) {
            return fail(TSN_ENV_ENOMEM); // the row keeps its old value
        }
    }
    if (!retire(row->value)) {
        freeValue(newValue);
        return fail(TSN_ENV_ENOMEM); // the row keeps its old value
    }
    row->value = newValue;
    noteChange();
    return 0;
}

int gfeputenv(const char *name, const char *value)
{
    if (!name)
        return TSN_ENV_ENOMEM;
    size_t nameLen = std::strlen(name);
    size_t valueLen = value ? std::strlen(value) : 0;
    // The text is handed over to the system for the life of the process; the chain keeps every text
    // reachable even after the variable is changed again.
    auto *block = static_cast<HandedOverText *>(std::malloc(sizeof(HandedOverText) + nameLen + 1 + valueLen + 1));
    if (!block)
        return TSN_ENV_ENOMEM;
    char *text = reinterpret_cast<char *>(block + 1);
    std::memcpy(text, name, nameLen);
    text[nameLen] = '=';
    std::memcpy(text + nameLen + 1, value ? value : "", valueLen);
    text[nameLen + 1 + valueLen] = '\0';
    // Under the table's hold: the chain is the process's, and the lookups read the process environment
    // under the same hold.
    TSN_ENV_TABLE_LOCK();
    if (putenv(text) != 0) {
        std::free(block);
        return TSN_ENV_ENOMEM;
    }
    block->next = handedOver;
    handedOver = block;
    noteChange();
    return 0;
}

int gputenv(const char *name, const char *value) { return gfeputenv(name, value); }

const dvar *gsetudenv(const dvar *rows)
{
    userRows = rows;
    noteChange();
    return rows;
}

void gFreeEVars(void)
{
    TSN_ENV_TABLE_LOCK();
    RunTable &t = runTable();
    for (int i = 0; i < t.count; ++i) {
        std::free(t.rows[i].name);
        if (t.rows[i].value)
            freeValue(t.rows[i].value);
    }
    std::free(t.rows);
    t.rows = nullptr;
    t.count = 0;
    freeReplacedValues();
    noteChange();
}

} // extern "C"
