// lcocollate_deferred.cpp: LC_COLLATE's weight tables read on first use.
//
// Building the collation table, the weights and the normalisation lists of a UTF-8 locale is most of
// what loading a locale costs, and a connection that never sorts or matches text never needs them. So a
// locale set category by category reads only the section's first line (the kind of collation) and keeps
// the file open, positioned after it; the object holds that file until a collation call, or a reader of
// the collation fields through gl_collation_load, reads the rest. The file stays open rather than being
// searched again, so the tables come from the very file the locale was set from even if the search path,
// the environment or the file's name change in between.
//
// Until then the object's collation entry points are the three below, which read the tables and go on
// to the entry points those tables call for; codepoint_coll stays 0, so that callers that test it first
// take the collation road that reads them. One read at a time, under a lock of the process: the objects
// of different threads may be read at once, and a read done is seen through the record's state.

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "zodado/services/extfunc.h"
#include "zodado/collation/glcollate.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::lco {
namespace {

enum State : int { kWaiting, kRead, kFailed };

struct DeferredTables {
    const gl_locale_obj *owner; // the object the tables are read into
    FILE *file;
    long offset; // just after the section's first line
    std::atomic<int> state{kWaiting};
    int error = 0; // the read's error word, for every call after a failed read
    gl_collation_entries entries{};
};

std::mutex &readLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

DeferredTables *recordOf(const gl_locale_obj *loc) { return static_cast<DeferredTables *>(loc->coll_deferred); }

void closeFile(DeferredTables *record)
{
    if (record->file != nullptr)
        _gl_ext_fclose(record->file);
    record->file = nullptr;
}

// The read itself, under the lock: the tables, then what the rest of the object derives from them.
void readTables(gl_locale_obj *loc, DeferredTables *record)
{
    const int callersError = *_gl_ext_errno(loc);
    const int type = loc->coll_type;
    setError(loc, 0);
    const bool read = _gl_ext_fseek(record->file, record->offset, SEEK_SET) == 0 &&
                      readCollateTables(record->file, loc) == 0;
    closeFile(record);
    if (!read) {
        record->error = *_gl_ext_errno(loc) != 0 ? *_gl_ext_errno(loc) : kErrMalformed;
        // What was read before the failure goes, as a failed load leaves no half of a category to use; the
        // record stays, so that every later call fails alike.
        // The category keeps its names and the plug-in's handle: only its tables go.
        _gl_free_collation_tables(loc);
        loc->pass_count = loc->elem_count = loc->exp_count = loc->max_row = loc->coll_codepoint_order = 0;
        loc->coll_type = type;
        record->state.store(kFailed, std::memory_order_release);
        return;
    }
    // The plug-in, when it serves LC_COLLATE, sorts by its own rules whatever the file's header says.
    if (type == 3)
        loc->coll_codepoint_order = 0;
    loc->coll_type = type;
    loc->codepoint_coll = loc->coll_codepoint_order != 0 ? 1 : 0;
    _gl_choose_collation(loc, &record->entries);
    if (loc->codepoint_coll != 0)
        record->entries = {gl_full_mbscmp, _tsn_gl_mbscmp, record->entries.key};
    *_gl_ext_errno(loc) = callersError;
    record->state.store(kRead, std::memory_order_release);
}

// A copy of the object made byte for byte before the tables were read (callers keep such copies to vary
// a flag) shares them as it shares every other table: it takes the owner's collation fields once read.
void shareTables(gl_locale_obj *copy, const gl_locale_obj *owner)
{
    std::lock_guard<std::mutex> hold(readLock());
    copy->coll_multi = owner->coll_multi;
    copy->pass_count = owner->pass_count;
    copy->max_row = owner->max_row;
    copy->exp_count = owner->exp_count;
    copy->elem_count = owner->elem_count;
    copy->max_weight = owner->max_weight;
    for (int p = 0; p < 8; ++p) {
        copy->pass_flags[p] = owner->pass_flags[p];
        copy->weights[p] = owner->weights[p];
        copy->exp_candidates[p] = owner->exp_candidates[p];
    }
    copy->expansions = owner->expansions;
    copy->elements = owner->elements;
    copy->coll_codepoint_order = owner->coll_codepoint_order;
    copy->codepoint_coll = owner->codepoint_coll;
    copy->elem_candidates = owner->elem_candidates;
    copy->coll_ignore_strings = owner->coll_ignore_strings;
    copy->coll_equiv_pairs = owner->coll_equiv_pairs;
    copy->coll_char_ratio = owner->coll_char_ratio;
}

// The record of an object whose tables are read now, or nullptr with the error word set.
DeferredTables *readRecord(gl_locale_obj *loc)
{
    DeferredTables *record = recordOf(loc);
    auto *owner = const_cast<gl_locale_obj *>(record->owner);
    if (record->state.load(std::memory_order_acquire) == kWaiting) {
        std::lock_guard<std::mutex> hold(readLock());
        if (record->state.load(std::memory_order_relaxed) == kWaiting)
            readTables(owner, record);
    }
    if (record->state.load(std::memory_order_acquire) == kRead) {
        if (loc != owner && loc->weights[0] != owner->weights[0])
            shareTables(loc, owner);
        return record;
    }
    setError(loc, record->error);
    return nullptr;
}

} // namespace

int deferCollateTables(FILE *file, gl_locale_obj *loc)
{
    const long offset = _gl_ext_ftell(file);
    if (offset < 0) {
        setError(loc, kErrMalformed);
        return -1;
    }
    auto *record = new (std::nothrow) DeferredTables{loc, file, offset};
    if (record == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return -1;
    }
    // A program the client starts gets no descriptor of the client's locale files.
    if (const int fd = fileno(file); fd >= 0)
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    loc->coll_deferred = record;
    return 0;
}

} // namespace gl::lco

using namespace gl::lco;

extern "C" {

int gl_collation_load(const gl_locale_obj *loc)
{
    if (loc == nullptr || loc->coll_deferred == nullptr)
        return 0;
    return readRecord(const_cast<gl_locale_obj *>(loc)) != nullptr ? 0 : -1;
}

int _gl_deferred_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2)
{
    const DeferredTables *record = readRecord(loc);
    return record != nullptr ? record->entries.nul(loc, s1, s2) : 0;
}

int _gl_deferred_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    const DeferredTables *record = readRecord(loc);
    return record != nullptr ? record->entries.counted(loc, s1, len1, s2, len2) : 0;
}

int _gl_deferred_mbsxfrm(gl_locale_obj *loc, char *dst, const char *src, int size)
{
    const DeferredTables *record = readRecord(loc);
    return record != nullptr ? record->entries.key(loc, dst, src, size) : -1;
}

void _gl_release_deferred_collation(gl_locale_obj *loc)
{
    DeferredTables *record = recordOf(loc);
    if (record == nullptr)
        return;
    closeFile(record);
    delete record;
    loc->coll_deferred = nullptr;
}

} // extern "C"
