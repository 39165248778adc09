// msgfile.cpp: the public entry points of the message-text lookup (see incl/msgfile.h) and the message
// state kept in the library's control block.

#include "msgfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/messages/msginternal.h"

namespace {

// Clearing the pointer makes a repeated call harmless. Whoever still holds the stream from
// lrseekmsg must not use it after this.
void closeHandedOutStream(gentcb *tcb) {
    if (tcb->msg_stream != nullptr) fclose(tcb->msg_stream);
    tcb->msg_stream = nullptr;
}

// A stream that holds exactly the text, so that reading it can neither run into the next message nor be
// disturbed by later lookups moving the file's position.
FILE *streamOfText(const std::string &text) {
    // With a null buffer, fmemopen allocates the memory itself and fclose frees it. The extra byte
    // also keeps the size above zero for an empty text: 0 characters ask for 1 byte, 5 ask for 6.
    FILE *stream = fmemopen(nullptr, text.size() + 1, "w+"); // room for the NUL that writing adds
    if (stream == nullptr) return nullptr;
    // The seek flushes what was written and rewinds, so the caller's first read starts at the
    // text's first byte.
    if (fwrite(text.data(), 1, text.size(), stream) != text.size() || fseek(stream, 0, SEEK_SET) != 0) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

extern "C" {

int rgetlmsg(int msgnum, char *buffer, int size, int *length) {
    return rgetlmsg_rir(msgnum, buffer, size, length, nullptr);
}

int rget_lmsg(int msgnum, char *buffer, int size, int *length) {
    return rgetlmsg_rir(msgnum, buffer, size, length, nullptr);
}

int rgetmsg(int msgnum, char *buffer, short size) {
    return rgetlmsg_rir(msgnum, buffer, size, nullptr, nullptr);
}

int rgetlmsg_with_locale(int msgnum, char *buffer, int size, int *length, const char *locale) {
    return rgetlmsg_rir(msgnum, buffer, size, length, locale);
}

// The text lives in a buffer owned by the control block, allocated on first use; callers must not
// free it, and rclosemsg invalidates it.
char *mmsgtext(int msgnum) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return nullptr;
    if (tcb->msgtext_buf == nullptr) {
        tcb->msgtext_buf = static_cast<char *>(calloc(1, kMsgTextBufferSize));
        if (tcb->msgtext_buf == nullptr) return nullptr;
        tcb->msgtext_num = 0;
    }
    // Number 0 marks the buffer as holding no text, so a request for 0 is looked up each time,
    // while repeating the last number, say 100 after 100, returns the buffer as it is.
    if (msgnum != tcb->msgtext_num || tcb->msgtext_num == 0) return _nmsgtext(tcb, msgnum);
    return tcb->msgtext_buf;
}

// The control block owns the stream handed out, so callers must not close it; it lasts until the
// next successful call, rclosemsg or rmsg_init. Either output pointer may be null.
int lrseekmsg(int msgnum, int *length, FILE **stream) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return errnum::kNoMemory;
    MsgEntry entry{};
    int rc = lrseekmsg_rir(tcb, msgnum, &entry, nullptr);
    if (rc != 0) return rc;
    std::string text(static_cast<size_t>(entry.length), '\0');
    rc = readMessageText(tcb, entry, text.data(), entry.length);
    // Done before the result is checked, so a failed read gets here too.
    releaseMessageFileIfAsked(tcb);
    if (rc != 0) return rc;

    // The earlier stream is closed only now, so a failed lookup or read leaves it usable.
    closeHandedOutStream(tcb);
    FILE *textStream = streamOfText(text);
    if (textStream == nullptr) return errnum::kMsgCannotOpen;
    tcb->msg_stream = textStream;
    if (stream != nullptr) *stream = textStream;
    if (length != nullptr) *length = entry.length;
    return 0;
}

int rseekmsg(int msgnum, FILE **stream) {
    int length = 0;
    return lrseekmsg(msgnum, &length, stream);
}

char *rmsgfname(const char *leaf) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr || leaf == nullptr) return nullptr;
    return rmsgfname_rir(tcb, leaf, nullptr);
}

int _setmsgfile(const char *path) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return errnum::kNoMemory;
    if (path == nullptr || path[0] == '\0') {
        tcb->msg_file_override[0] = '\0';
        return 0;
    }
    // A path cut to fit would name another file.
    const size_t length = std::strlen(path);
    // A length equal to the array size is refused too, since the terminating NUL needs a byte.
    if (length >= sizeof tcb->msg_file_override) return -1;
    std::memcpy(tcb->msg_file_override, path, length + 1);
    return 0;
}

void rclosemsg(void) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return;
    closeMessageFile(tcb);
    closeHandedOutStream(tcb);
    free(tcb->msg_chunk);
    tcb->msg_chunk = nullptr;
    free(tcb->msgtext_buf);
    tcb->msgtext_buf = nullptr;
    tcb->msgtext_num = 0;
}

void rmsg_init(void) {
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return;
    free(tcb->msg_chunk);
    tcb->msg_chunk = nullptr;
    tcb->msg_chunk_count = 0;
    tcb->msg_leaf[0] = '\0';
    closeHandedOutStream(tcb);
}

int gen_resetMessageFindFile(int kind) {
    gentcb *tcb = CheckGenInit();
    if (tcb != nullptr) {
        tcb->msg_leaf[0] = '\0';
        // Forces mmsgtext to look up even the same number again, as the newly selected table may
        // give it another text.
        tcb->msgtext_num = 0;
    }
    return selectMessageTable(kind) ? 0 : -1;
}

} // extern "C"
