// msgindex.cpp: opening a message file and finding a number in its index.
//
// The open file, its leaf name and the last block of up to eight index entries read stay in the control
// block between lookups, so that a run of numbers from one file costs one open and, for neighbours, no
// further index reads. Every count, length and offset read from a file is checked against the file
// before it is used: a damaged or truncated file gives an error, never another message's text or a read
// beyond the file.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "errnums.h"
#include "genlib/messages/msgformat.h"
#include "genlib/messages/msginternal.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"

namespace {

using tsn::msg::msg_range;

constexpr int kChunkEntries = 8;
constexpr int kChunkBytes = kChunkEntries * tsn::msg::kWideEntrySize;

// The number-to-file table in use.
const msg_range *_mftsn = tsn::msg::_cmftsn;

// Reads exactly count bytes at offset; false when the file does not hold them.
bool readAt(int fd, int64_t offset, char *out, size_t count) {
    if (tsn_lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    size_t done = 0;
    while (done < count) {
        const ssize_t got = tsn_read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

int64_t fileSize(int fd) {
    const off_t end = tsn_lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// Where the texts may start: after the header and the whole index.
int64_t textAreaStart(const gentcb *tcb) {
    return tsn::msg::kHeaderSize + static_cast<int64_t>(tcb->msg_count) * tcb->msg_entry_size;
}

MsgEntry entryAt(const gentcb *tcb, int i) {
    const char *p = tcb->msg_chunk + static_cast<ptrdiff_t>(i) * tcb->msg_entry_size;
    if (tcb->msg_wide) return {ldlong(p), ldint(p + 4), ldlong(p + 6)};
    return {ldint(p), ldint(p + 2), ldlong(p + 4)};
}

const char *leafOf(const gentcb *tcb, int number) {
    if (tcb->msg_file_override[0] != '\0') return tcb->msg_file_override;
    const char *leaf = nullptr;
    rmkmsgleafname(number, &leaf);
    return leaf;
}

} // namespace

int rmkmsgleafname(int number, const char **leaf) {
    const msg_range *row = tsn::msg::findRange(_mftsn, number);
    if (row == nullptr) {
        *leaf = tsn::msg::kDefaultLeaf;
        return -3;
    }
    *leaf = row->leaf;
    return 0;
}

bool selectMessageTable(int kind) {
    if (kind == 's') {
        _mftsn = tsn::msg::_smftsn;
        return true;
    }
    if (kind == 'c') {
        _mftsn = tsn::msg::_cmftsn;
        return true;
    }
    return false;
}

void closeMessageFile(gentcb *tcb) {
    if (tcb->msg_fd >= 0) tsn_close(tcb->msg_fd);
    tcb->msg_fd = -1;
    tcb->msg_count = 0;
    tcb->msg_chunk_count = 0;
    tcb->msg_leaf[0] = '\0';
}

void releaseMessageFileIfAsked(gentcb *tcb) {
    const char *freeFd = idx_ggetenv("TSN_FREE_FD", TSN_ENV_TSN_FREE_FD);
    if (freeFd != nullptr && freeFd[0] != '\0') closeMessageFile(tcb);
}

int ropenmsg(gentcb *tcb, const char *leaf, const char *locale) {
    const char *path = tcb->msg_file_override;
    if (path[0] == '\0') {
        path = rmsgfname_rir(tcb, leaf, locale);
        if (path == nullptr) return errnum::kMsgNoPath;
    }
    closeMessageFile(tcb);
    if (path[0] == '\0') return errnum::kMsgCannotOpen;
    const int fd = tsn_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return errnum::kMsgCannotOpen;

    char header[tsn::msg::kHeaderSize];
    if (!readAt(fd, 0, header, sizeof header)) {
        tsn_close(fd);
        return errnum::kMsgNotMessageFile;
    }
    const int magic = ldint(header) & 0xFFFF;
    const int count = ldint(header + 2);
    const bool wide = magic == tsn::msg::kMagicWide;
    if ((!wide && magic != tsn::msg::kMagicNarrow) || count < 0) {
        tsn_close(fd);
        return errnum::kMsgNotMessageFile;
    }
    const int entrySize = wide ? tsn::msg::kWideEntrySize : tsn::msg::kNarrowEntrySize;
    const int64_t size = fileSize(fd);
    if (size < tsn::msg::kHeaderSize + static_cast<int64_t>(count) * entrySize) {
        tsn_close(fd);
        return errnum::kMsgNotMessageFile;
    }
    tcb->msg_fd = fd;
    tcb->msg_count = count;
    tcb->msg_wide = wide ? 1 : 0;
    tcb->msg_entry_size = static_cast<int16_t>(entrySize);
    tcb->msg_chunk_count = 0;
    return 0;
}

int gbuf_lookup(const gentcb *tcb, int number, MsgEntry *entry) {
    for (int i = 0; i < tcb->msg_chunk_count; ++i) {
        const MsgEntry candidate = entryAt(tcb, i);
        if (candidate.number != number) continue;
        if (candidate.length < 0 || candidate.offset < textAreaStart(tcb)) return errnum::kMsgNotMessageFile;
        *entry = candidate;
        return 0;
    }
    return errnum::kMsgNotFound;
}

int gfind_msg(gentcb *tcb, int number, MsgEntry *entry) {
    const int count = tcb->msg_count;
    const int blockEntries = std::min(count, kChunkEntries);
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // The last block holds only the entries left: reading a full block there would take text bytes
        // for index entries.
        const int entries = std::min(blockEntries, count - mid);
        tcb->msg_chunk_count = 0;
        const int64_t at = tsn::msg::kHeaderSize + static_cast<int64_t>(mid) * tcb->msg_entry_size;
        if (!readAt(tcb->msg_fd, at, tcb->msg_chunk, static_cast<size_t>(entries) * tcb->msg_entry_size)) {
            return errnum::kMsgShortIndex;
        }
        tcb->msg_chunk_count = entries;
        if (number < entryAt(tcb, 0).number) {
            hi = mid - 1;
            continue;
        }
        const int rc = gbuf_lookup(tcb, number, entry);
        if (rc != errnum::kMsgNotFound) return rc;
        lo = mid + entries;
    }
    return errnum::kMsgNotFound;
}

int lrseekmsg_rir(gentcb *tcb, int number, MsgEntry *entry, const char *locale) {
    if (tcb->msg_chunk == nullptr) {
        tcb->msg_chunk = static_cast<char *>(calloc(1, kChunkBytes));
        if (tcb->msg_chunk == nullptr) return errnum::kNoMemory;
        tcb->msg_chunk_count = 0;
    }
    const char *leaf = leafOf(tcb, number);
    int rc = errnum::kMsgNotFound;
    if (tcb->msg_fd < 0 || std::strcmp(leaf, tcb->msg_leaf) != 0) {
        tcb->msg_chunk_count = 0;
        tcb->msg_leaf[0] = '\0';
        const int opened = ropenmsg(tcb, leaf, locale);
        if (opened != 0) return opened;
        const size_t leafLength = std::min(std::strlen(leaf), sizeof tcb->msg_leaf - 1);
        std::memcpy(tcb->msg_leaf, leaf, leafLength);
        tcb->msg_leaf[leafLength] = '\0';
    } else {
        rc = gbuf_lookup(tcb, number, entry);
    }
    if (rc == errnum::kMsgNotFound) rc = gfind_msg(tcb, number, entry);
    if (rc != 0) return rc;

    const int64_t size = fileSize(tcb->msg_fd);
    if (static_cast<int64_t>(entry->offset) + entry->length > size) return errnum::kMsgNotMessageFile;
    if (tsn_lseek(tcb->msg_fd, entry->offset, SEEK_SET) < 0) return errnum::kMsgNotMessageFile;
    return 0;
}

int readMessageText(gentcb *tcb, const MsgEntry &entry, char *out, int count) {
    count = std::clamp(count, 0, entry.length);
    if (count == 0) return 0;
    return readAt(tcb->msg_fd, entry.offset, out, static_cast<size_t>(count)) ? 0 : errnum::kMsgNotMessageFile;
}
