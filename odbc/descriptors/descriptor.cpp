// Descriptor blocks, their record arrays and their links to statements (see descriptor.h).
#include <unistd.h>

#include <algorithm>
#include <new>

#include "odbc/descriptors/descriptor.h"
#include "odbc/diagnostics/diag.h"

namespace odbc {
namespace {

// Manages the memory, record counts and statement links of descriptor blocks. A statement's four
// implicit blocks are set up and released with it, while allocated blocks belong to a connection
// and go to a pool in the environment when freed. Resetting records passes through
// resetBeenValidated, which clears the marks of the implementation records that depend on them. A
// link is held twice, in the block's list and in the statement's in-use pointer, and
// assignDescToStmt and unassignDescFromStmt change both together. A failed allocation can leave a
// block with no records, and assertDescRecords creates them again on demand.
constexpr int16_t kDefaultType = SQL_C_DEFAULT;
constexpr size_t kFirstRecords = 5;

// Reads the block's kind bits, so these must be set first. The assignment overwrites the spool
// path without removing the file, so a used record has to go through releaseRecord before this.
void defaultRecord(const DescBlock *desc, DescRecord &rec)
{
    rec = DescRecord{};
    if (desc->isApplication())
        rec.concise_type = rec.verbose_type = rec.other_type = kDefaultType;
}

// Gives back what a record owns: its spool file (removed), extended type texts and work buffer.
void releaseRecord(DescRecord &rec)
{
    if (!rec.spool_path.empty())
        unlink(rec.spool_path.c_str());
    // Swapping with an empty temporary gives the memory back, where clear() could keep the
    // capacity.
    std::string().swap(rec.spool_path);
    std::string().swap(rec.ext_type_name);
    std::string().swap(rec.ext_type_owner);
    std::vector<unsigned char>().swap(rec.work);
}

// Limits a range to records that exist. With capacity 5, the range 0 to 9 becomes 0 to 4; with no
// records, last becomes -1 and a loop over the range does nothing.
void clampRange(const DescBlock *desc, int32_t &first, int32_t &last)
{
    first = std::max(first, 0);
    last = std::min(last, desc->capacity() - 1);
}

void dropRecords(DescBlock *desc)
{
    for (DescRecord &rec : desc->records)
        releaseRecord(rec);
    std::vector<DescRecord>().swap(desc->records);
    desc->count = 0;
}

// Grows target so that records first..last exist and clears their marks.
int16_t clearMarks(HandleHeader *h, DescBlock *target, int32_t first, int32_t last, int32_t &word)
{
    // The implementation side may hold fewer records than the application side that changed, so
    // indexing without this could run past its end.
    if (target->capacity() < last + 1) {
        if (int16_t rc = assertDescRecords(h, target, last, word); rc != 0)
            return rc;
    }
    for (int32_t n = first; n <= last; ++n)
        target->records[static_cast<size_t>(n)].been_validated = 0;
    return 0;
}

// Falls back to the statement's own implicit block, but only while the statement still uses desc,
// so another descriptor assigned since then stays in place.
void unlinkFromStatement(StmtBlock *stmt, DescBlock *desc, int32_t kind)
{
    if (kind == kLinkArd && stmt->desc.ard_in_use == desc)
        stmt->desc.ard_in_use = &stmt->desc.ard;
    if (kind == kLinkApd && stmt->desc.apd_in_use == desc)
        stmt->desc.apd_in_use = &stmt->desc.apd;
}

// Ends every use of an application descriptor; the first failure is answered.
int16_t unlinkAll(DescBlock *desc, int32_t &word)
{
    while (!desc->links.empty()) {
        // A copy, because unassignDescFromStmt erases this element from the list while its values
        // are still needed.
        DescLink link = desc->links.front();
        if (int16_t rc = unassignDescFromStmt(link.stmt, desc, link.kind, word); rc != 0)
            return rc;
    }
    return 0;
}

bool isBound(const DescRecord &rec, int32_t kind)
{
    if (rec.data_ptr != nullptr)
        return true;
    // A column needs a buffer to count as bound, but a parameter can do without one when its value
    // is NULL or is supplied during execution. The tests below read the application's variables,
    // so those pointers must still be valid.
    if (kind != kLinkApd)
        return false;
    if (rec.indicator_ptr != nullptr && *rec.indicator_ptr == SQL_NULL_DATA)
        return true;
    if (rec.octet_length_ptr != nullptr) {
        SQLLEN length = *rec.octet_length_ptr;
        // SQL_LEN_DATA_AT_EXEC encodes a length as -100 minus the length: 40 bytes arrive as -140
        // and pass, an ordinary length of 40 does not.
        return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
    }
    return false;
}

void initImplicit(StmtBlock *stmt, DescBlock &desc, uint32_t kind)
{
    int32_t ignored = 0;
    desc.owner = stmt;
    initDescBlock(&desc, kind, ignored);
    // This state makes freeDesc refuse the block, whose storage is part of the statement, and
    // makes resetBeenValidated look at the owner instead of the links.
    desc.state = kDescImplicit;
    desc.type = kDescHandle;
    desc.signature = kSignature;
    registerHandleAs(&desc, kDescHandle);
}

}  // namespace

// The owner's type decides: an allocated block is owned by a connection and a freed one by nobody,
// so both give null.
StmtBlock *statementOf(const DescBlock *desc)
{
    HandleHeader *owner = desc->owner;
    return owner != nullptr && owner->type == kStmtHandle ? static_cast<StmtBlock *>(owner) : nullptr;
}

void initStmtDescriptors(StmtBlock *stmt)
{
    DescLinks &d = stmt->desc;
    initImplicit(stmt, d.ard, kDescApplication);
    initImplicit(stmt, d.apd, kDescApplication);
    initImplicit(stmt, d.ird, kDescIrd);
    initImplicit(stmt, d.ipd, kDescIpd);
    d.ard_in_use = &d.ard;
    d.apd_in_use = &d.apd;
}

void releaseStmtDescriptors(StmtBlock *stmt)
{
    DescLinks &d = stmt->desc;
    int32_t ignored = 0;
    // An allocated descriptor can outlive the statement. Its link must end now, or a later
    // resetBeenValidated would follow a pointer to a statement that is gone.
    if (d.ard_in_use != &d.ard)
        unassignDescFromStmt(stmt, d.ard_in_use, kLinkArd, ignored);
    if (d.apd_in_use != &d.apd)
        unassignDescFromStmt(stmt, d.apd_in_use, kLinkApd, ignored);
    for (DescBlock *desc : {&d.ard, &d.apd, &d.ird, &d.ipd}) {
        unregisterHandleOf(desc);
        freeDescFinal(desc);
    }
}

void releaseConnectionDescriptors(DbcBlock *dbc)
{
    while (!dbc->descriptors.empty()) {
        int32_t ignored = 0;
        freeDesc(dbc->descriptors.back(), ignored);
    }
}

void deleteDescriptorPool(EnvBlock *env)
{
    for (DescBlock *desc : env->desc_pool) {
        freeDescFinal(desc);
        delete desc;
    }
    env->desc_pool.clear();
}

int16_t allocDesc(DbcBlock *dbc, DescBlock **out, int32_t &word)
{
    clearDiagnostics(dbc);
    if (out == nullptr)
        return recordDriverError(dbc, kErrDescNullPointer, word);
    auto *env = static_cast<EnvBlock *>(dbc->owner);
    // Connections of one environment share the pool, so taking a block from it needs the
    // environment's lock.
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    DescBlock *desc = nullptr;
    if (!env->desc_pool.empty()) {
        desc = env->desc_pool.back();
        env->desc_pool.pop_back();
    } else {
        desc = new (std::nothrow) DescBlock;
        if (desc == nullptr)
            return recordDriverError(dbc, kErrNoMemory, word);
    }
    desc->flags |= kFlagInUse;
    desc->owner = dbc;
    desc->state = kDescAllocated;
    desc->diag = DiagHeader{};
    dbc->descriptors.push_back(desc);
    // A block keeps this flag and its record array while it is in the pool, so only a new one is
    // initialised here.
    if ((desc->flags & kFlagInitialised) == 0) {
        int32_t ignored = 0;  // without a first array the records come with their first use
        initDescBlock(desc, kDescApplication, ignored);
    }
    desc->type = kDescHandle;
    desc->signature = kSignature;
    registerHandleAs(desc, kDescHandle);
    *out = desc;
    return 0;
}

void initDescBlock(DescBlock *desc, uint32_t kind, int32_t &word)
{
    desc->type = kDescHandle;
    desc->signature = kSignature;
    // Replaces the kind bits and keeps the others, such as kFlagInUse. The kind must be in place
    // before resetDescHeader and defaultRecord, which choose their defaults by it.
    desc->flags = (desc->flags & ~(kDescApplication | kDescIrd | kDescIpd)) | kind | kFlagInitialised;
    desc->bind_type = 0;
    dropRecords(desc);
    resetDescHeader(desc);
    try {
        // Five records are numbers 0 to 4: the bookmark record and four columns or parameters.
        desc->records.resize(kFirstRecords);
    } catch (const std::bad_alloc &) {
        recordDriverError(desc, kErrNoMemory, word);
        return;
    }
    for (DescRecord &rec : desc->records)
        defaultRecord(desc, rec);
}

void resetDescHeader(DescBlock *desc)
{
    desc->array_size = desc->isApplication() ? 1 : 0;
    desc->bind_type = SQL_BIND_BY_COLUMN;
    desc->bind_offset_ptr = nullptr;
    desc->rows_processed_ptr = nullptr;
    desc->array_status_ptr = nullptr;
    desc->count = 0;
}

int16_t resetDesc(HandleHeader *h, DescBlock *desc, int32_t &word)
{
    // The records go first because the count gives the range to reset, and resetDescHeader sets it
    // to 0.
    if (int16_t rc = resetDescRecords(h, desc, 0, desc->count, word); rc != 0)
        return rc;
    resetDescHeader(desc);
    return 0;
}

// Growing can move the records, so a pointer or reference to one taken earlier must not be used
// afterwards. When memory runs out, the block loses its existing records too and its count becomes
// 0.
int16_t assertDescRecords(HandleHeader *h, DescBlock *desc, int32_t n, int32_t &word)
{
    if (n < desc->capacity())
        return 0;
    int64_t needed = int64_t{n} + 1;
    // Small arrays get half as much again to save later resizing: n = 7 needs 8 records and gets
    // 12. From 1000 records on, just the needed number is made.
    int64_t capacity = needed < 1000 ? needed + needed / 2 : needed;
    size_t old = desc->records.size();
    try {
        desc->records.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc &) {
        dropRecords(desc);
        return recordDriverError(h, kErrNoMemory, word);
    }
    for (size_t i = old; i < desc->records.size(); ++i)
        defaultRecord(desc, desc->records[i]);
    return 0;
}

int16_t resetDescRecords(HandleHeader *h, DescBlock *desc, int32_t first, int32_t last, int32_t &word)
{
    if (desc->records.empty())
        return 0;
    clampRange(desc, first, last);
    for (int32_t n = first; n <= last; ++n)
        releaseRecord(desc->records[static_cast<size_t>(n)]);
    if (int16_t rc = resetBeenValidated(h, desc, first, last, word); rc != 0)
        return rc;
    for (int32_t n = first; n <= last; ++n)
        defaultRecord(desc, desc->records[static_cast<size_t>(n)]);
    return 0;
}

// Going from a count of 5 to 2 resets records 3 to 5 but keeps the array's size; a larger n makes
// sure that record n exists. A negative n also resets the bookmark record and is stored as 0.
int16_t forceRecordCount(HandleHeader *h, DescBlock *desc, int32_t n, int32_t &word)
{
    if (desc->count > n) {
        if (int16_t rc = resetDescRecords(h, desc, n + 1, desc->count, word); rc != 0)
            return rc;
    } else if (desc->capacity() < n + 1) {
        if (int16_t rc = assertDescRecords(h, desc, n, word); rc != 0)
            return rc;
    }
    desc->count = static_cast<int16_t>(std::max(n, 0));
    return 0;
}

int16_t freeDesc(DescBlock *desc, int32_t &word)
{
    if (desc->state != kDescAllocated)
        return recordDriverError(desc, kErrNotAllocated, word);
    // Must come before the change of state and the unlinking: resetBeenValidated reaches the
    // dependent statements through the links, and follows them only in the allocated state.
    if (int16_t rc = resetDescRecords(desc, desc, 0, desc->count, word); rc != 0)
        return rc;
    resetDescHeader(desc);
    desc->state = kDescReleased;
    // A failure here is kept for the return value and does not stop the release.
    int16_t rc = unlinkAll(desc, word);
    DbcBlock *dbc = connectionOf(desc);
    unregisterHandleOf(desc);
    desc->flags &= ~kFlagInUse;
    desc->diag = DiagHeader{};
    if (dbc != nullptr) {
        auto &list = dbc->descriptors;
        list.erase(std::remove(list.begin(), list.end(), desc), list.end());
        auto *env = static_cast<EnvBlock *>(dbc->owner);
        std::lock_guard<std::recursive_mutex> lock(env->mutex);
        env->desc_pool.push_back(desc);
    }
    desc->owner = nullptr;
    return rc;
}

// Empties a block without pooling or deleting it. The storage stays with the caller, since this
// also serves the implicit blocks, which are members of the statement.
void freeDescFinal(DescBlock *desc)
{
    int32_t ignored = 0;
    if (desc->state == kDescAllocated) {
        desc->state = kDescReleased;
        desc->flags &= ~kFlagInUse;
        unlinkAll(desc, ignored);
    }
    desc->links.clear();
    dropRecords(desc);
    resetDescHeader(desc);
}

// A descriptor that the statement used before keeps its link; ending that one is up to the caller.
int16_t assignDescToStmt(StmtBlock *stmt, DescBlock *desc, int32_t kind, int32_t &word)
{
    if (kind != kLinkArd && kind != kLinkApd)
        return recordDriverError(stmt, kErrLinkKind, word);
    desc->links.insert(desc->links.begin(), DescLink{stmt, kind});
    if (kind == kLinkArd)
        stmt->desc.ard_in_use = desc;
    else
        stmt->desc.apd_in_use = desc;
    return 0;
}

int16_t unassignDescFromStmt(StmtBlock *stmt, DescBlock *desc, int32_t kind, int32_t &word)
{
    auto &links = desc->links;
    auto it = std::find_if(links.begin(), links.end(),
                           [&](const DescLink &l) { return l.stmt == stmt && l.kind == kind; });
    if (it == links.end()) {
        // A link that is not there cannot be ended; the statement still must not keep the descriptor.
        unlinkFromStatement(stmt, desc, kind);
        return recordDriverError(stmt, kErrLinkKind, word);
    }
    links.erase(it);
    unlinkFromStatement(stmt, desc, kind);
    return 0;
}

// Acts only when the last record was unbound, so gaps lower down stay. With count 4, record 3
// already unbound and record 2 bound, unbinding record 4 lowers the count to 2. The search stops
// above record 0, so a bound bookmark does not raise the count.
int16_t unboundRecord(HandleHeader *h, DescBlock *desc, int32_t kind, int32_t n, int32_t &word)
{
    if ((kind != kLinkArd && kind != kLinkApd) || n != desc->count)
        return 0;
    int32_t bound = n - 1;
    while (bound >= 1 && !isBound(desc->records[static_cast<size_t>(bound)], kind))
        --bound;
    return forceRecordCount(h, desc, std::max(bound, 0), word);
}

int16_t releaseParameterBindings(StmtBlock *stmt, int32_t &word)
{
    // Only an error, which is negative, ends the call; a warning lets it go on.
    if (int16_t rc = forceRecordCount(stmt, stmt->desc.apd_in_use, 0, word); rc < 0)
        return rc;
    DescBlock &ipd = stmt->desc.ipd;
    for (int32_t n = 1; n <= ipd.count && n < ipd.capacity(); ++n)
        ipd.records[static_cast<size_t>(n)].engine_word1 = -1;
    return 0;
}

int16_t resetBeenValidated(HandleHeader *h, DescBlock *desc, int32_t first, int32_t last, int32_t &word)
{
    if (first > last)
        return 0;
    // An allocated block may serve several statements, so each link is followed: changing records
    // 2 to 3 of a shared ARD clears marks 2 and 3 in the IRD of every statement linked to it that
    // way.
    if (desc->state == kDescAllocated) {
        for (const DescLink &link : desc->links) {
            DescLinks &d = link.stmt->desc;
            if (int16_t rc = clearMarks(h, link.kind == kLinkArd ? &d.ird : &d.ipd, first, last, word); rc != 0)
                return rc;
            if (link.kind == kLinkArd)
                d.columns_validated = 0;
        }
        return 0;
    }
    StmtBlock *stmt = desc->state == kDescImplicit ? statementOf(desc) : nullptr;
    if (stmt == nullptr)
        return 0;
    DescLinks &d = stmt->desc;
    DescBlock *target = nullptr;
    if (desc->isIrd() || desc->isIpd())
        target = desc;
    else if (d.ard_in_use == desc)
        target = &d.ird;
    else if (d.apd_in_use == desc)
        target = &d.ipd;
    // An implicit application block that an allocated one has replaced ends up here, as no
    // implementation record depends on it at present.
    if (target == nullptr)
        return 0;
    if (int16_t rc = clearMarks(h, target, first, last, word); rc != 0)
        return rc;
    if (target == &d.ird)
        d.columns_validated = 0;
    return 0;
}

// Unlike resetBeenValidated, this clears marks in the given block itself, follows no links and
// never grows the array.
void resetAllValidated(StmtBlock *stmt, DescBlock *desc)
{
    stmt->desc.columns_validated = 0;
    for (int32_t n = 1; n <= desc->count && n < desc->capacity(); ++n)
        desc->records[static_cast<size_t>(n)].been_validated = 0;
}

}  // namespace odbc
