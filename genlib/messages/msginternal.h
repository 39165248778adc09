// msginternal.h: the inner steps of the message-text lookup, shared by the files of the message library
// (msgsearch.cpp: where the files are; msgindex.cpp: opening a file and finding a number in its index;
// msgtext.cpp: texts, fall-backs and the public entry points).
#ifndef TSN_GENLIB_MSGINTERNAL_H
#define TSN_GENLIB_MSGINTERNAL_H

#include <cstdint>

#include "errnums.h"
#include "genlib/control/gentcb.h"

// Message numbers of the fall-back formats.
enum : int { kMsgNoFileFormat = 32765, kMsgNoNumberFormat = 32766 };

// Size of the text buffer of mmsgtext.
inline constexpr int kMsgTextBufferSize = 160;

// The locale of the English fall-back files.
inline constexpr const char *kEnglishLocale = "en_US.8859-1";

// Where the text of a number found in the open file lies.
struct MsgEntry {
    int32_t number;
    int32_t length;
    int32_t offset;
};

// Directory search: the path of the first readable file named leaf in the message directories, kept in
// the block's msg_path (empty when none is readable); NULL when the directory and the leaf together are
// too long for a path. With a locale, that locale replaces the message language and CLIENT_LOCALE.
char *rmsgfname_rir(gentcb *tcb, const char *leaf, const char *locale);

// The leaf name of the file that holds number in the table in use: 0, or -3 with "os.rvm".
int rmkmsgleafname(int number, const char **leaf);

// Selects the number-to-file table: 's' the server-side table, 'c' the client table; false for another
// kind (the table is then unchanged).
bool selectMessageTable(int kind);

// Opens the message file of leaf (or the fixed file) and reads its header: 0 or an error.
int ropenmsg(gentcb *tcb, const char *leaf, const char *locale);

// Finds number in the file of its leaf, opening that file when another (or none) is open; on success the
// file's descriptor is msg_fd and *entry says where the text is. 0 or an error.
int lrseekmsg_rir(gentcb *tcb, int number, MsgEntry *entry, const char *locale);

// Binary search of the open file's index, block by block through the index cache: 0 or an error.
int gfind_msg(gentcb *tcb, int number, MsgEntry *entry);

// Looks for number in the cached index block: 0 and *entry, -1229 for a bad entry, -1228 when absent.
int gbuf_lookup(const gentcb *tcb, int number, MsgEntry *entry);

// Reads count bytes (at most the text's length) of the text of entry into out: 0, or -1229 when the file
// does not hold them.
int readMessageText(gentcb *tcb, const MsgEntry &entry, char *out, int count);

// Closes the open message file and forgets it, when TSN_FREE_FD asks that no descriptor be kept.
void releaseMessageFileIfAsked(gentcb *tcb);

// Closes the open message file and forgets its name and index cache.
void closeMessageFile(gentcb *tcb);

// The text of number with the English retry and the fall-back texts (see rgetlmsg).
int rgetlmsg_rir(int number, char *buffer, int size, int *length, const char *locale);

// Fall-back texts: "cannot open the file of number" and "unknown number", cut to size - 1 characters and
// terminated; both return number.
int rnofile(int number, char *buffer, int size);
int rnomsg(int number, char *buffer, int size);

// Re-reads the text of number into the block's text buffer; returns the buffer.
char *_nmsgtext(gentcb *tcb, int number);

#endif // TSN_GENLIB_MSGINTERNAL_H
