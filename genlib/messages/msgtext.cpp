// msgtext.cpp: the text of a message number, with its fall-backs.
//
// A number is looked up in the user's language first and, when that fails, once more in the English
// files. When neither has it, the caller still gets a readable text: "cannot open the file" or "unknown
// number", themselves messages 32765 and 32766 with built-in English stand-ins. When the locale cannot be
// set up, a few locale errors have built-in English texts, since no message file can be chosen then.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "envtable.h"
#include "errnums.h"
#include "genlib/messages/msginternal.h"
#include "genlib/locale/rirenv.h"

namespace {

struct BuiltinText {
    int code;
    const char *text;
};

// Texts of the errors that stop the locale environment from being set up.
constexpr BuiltinText kLocaleSetupTexts[] = {
    {errnum::kLocaleLoad, "Unable to load locale categories."},
    {errnum::kLocaleNoMemory, "Memory allocation failed during locale processing."},
    {errnum::kLocaleConversionFile, "Error opening required code-set conversion object file."},
    {errnum::kLocaleNotInitialised, "An error occurred during locale structure creation."},
    {errnum::kLocaleEnvironment, "An error occurred during environment variable processing."},
    {errnum::kLocaleArgument, "Internal error.  Illegal argument for locale initialization."},
    {errnum::kLocaleCodeSets, "Code sets of the locale categories are not the same."},
    {errnum::kNoScratch, "Out of memory."},
    {errnum::kDatePattern, "Date conversion format must contain a month, day, and year component."},
};

constexpr const char *kNoFileFormat = "Cannot open file '%s'\n";
constexpr const char *kNoNumberFormat = "Unknown error message number '%d'\n";

// Puts text into buffer cut to size - 1 characters and terminated (nothing for size < 1).
void putCut(std::string_view text, char *buffer, int size) {
    if (buffer == nullptr || size < 1) return;
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

// Fills the first conversion of a format (%s, %d, %ld and the like) with argument. The format comes
// from a message file, so it is never handed to printf: other conversions stay as they are written and
// "%%" stands for '%'.
std::string fillFormat(std::string_view format, std::string_view argument) {
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < format.size() && (format[end] == 'l' || format[end] == 'h')) ++end;
        const bool conversion = end < format.size() && std::strchr("sdiu", format[end]) != nullptr;
        if (filled || !conversion) {
            out += format[i];
            continue;
        }
        out += argument;
        filled = true;
        i = end;
    }
    return out;
}

// Looks number up and reads its text into buffer: 0, -1232 when cut, or the lookup error.
int fetchText(gentcb *tcb, int number, char *buffer, int size, int *length, const char *locale) {
    MsgEntry entry{};
    int rc = lrseekmsg_rir(tcb, number, &entry, locale);
    if (rc != 0) return rc;
    const int room = (buffer != nullptr && size > 0) ? size - 1 : 0;
    const int count = std::min(entry.length, room);
    rc = readMessageText(tcb, entry, buffer, count);
    if (rc != 0) return rc;
    if (buffer != nullptr && size > 0) buffer[count] = '\0';
    if (length != nullptr) *length = entry.length;
    releaseMessageFileIfAsked(tcb);
    return entry.length < size ? 0 : errnum::kMsgCut;
}

// The text of number in the user's language, else in English: 0, -1232, or the last lookup error.
int textWithRetry(gentcb *tcb, int number, char *buffer, int size, int *length, const char *locale) {
    int rc = fetchText(tcb, number, buffer, size, length, locale);
    if (rc == 0 || rc == errnum::kMsgCut) return rc;

    const char *dblang = idx_ggetenv("DBLANG", TSN_ENV_DBLANG);
    if (dblang != nullptr && std::strcmp(dblang, kEnglishLocale) == 0) return rc;
    tcb->msg_leaf[0] = '\0'; // the English file is another file even when its leaf is the same
    rc = fetchText(tcb, number, buffer, size, length, kEnglishLocale);
    // The next lookup starts from the user's language again.
    tcb->msg_leaf[0] = '\0';
    tcb->msgtext_num = 0;
    return rc;
}

// The locale could not be set up: the built-in text of its error, when it has one.
void putLocaleSetupText(int code, char *buffer, int size, int *length) {
    for (const BuiltinText &builtin : kLocaleSetupTexts) {
        if (builtin.code != code) continue;
        putCut(builtin.text, buffer, size);
        if (length != nullptr) *length = static_cast<int>(std::strlen(builtin.text));
    }
}

// A fall-back text: the format of message formatNumber (or the built-in one) filled with argument.
void putFallback(int formatNumber, const char *builtinFormat, std::string_view argument, char *buffer,
                 int size) {
    char format[256];
    int formatLength = 0;
    gentcb *tcb = CheckGenInit();
    const bool fromFile = tcb != nullptr &&
                          textWithRetry(tcb, formatNumber, format, sizeof format, &formatLength, nullptr) == 0;
    putCut(fillFormat(fromFile ? format : builtinFormat, argument), buffer, size);
}

std::string leafNameOf(int number) {
    gentcb *tcb = CheckGenInit();
    if (tcb != nullptr && tcb->msg_file_override[0] != '\0') return tcb->msg_file_override;
    const char *leaf = nullptr;
    rmkmsgleafname(number, &leaf);
    return leaf;
}

} // namespace

int rnofile(int number, char *buffer, int size) {
    putFallback(kMsgNoFileFormat, kNoFileFormat, leafNameOf(number), buffer, size);
    return number;
}

int rnomsg(int number, char *buffer, int size) {
    putFallback(kMsgNoNumberFormat, kNoNumberFormat, std::to_string(number), buffer, size);
    return number;
}

int rgetlmsg_rir(int number, char *buffer, int size, int *length, const char *locale) {
    if (length != nullptr) *length = 0;
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr) return errnum::kNoMemory;
    int rc = chkglsinit();
    if (rc != 0) {
        putLocaleSetupText(rc, buffer, size, length);
        return rc;
    }
    rc = textWithRetry(tcb, number, buffer, size, length, locale);
    if (rc == 0 || rc == errnum::kMsgCut) return rc;

    if (rc == errnum::kMsgCannotOpen) {
        if (number == kMsgNoFileFormat) return -1;
        rnofile(number, buffer, size);
    } else {
        if (number == kMsgNoNumberFormat) return -1;
        rnomsg(number, buffer, size);
    }
    if (length != nullptr && buffer != nullptr && size > 0) *length = static_cast<int>(std::strlen(buffer));
    return rc;
}

char *_nmsgtext(gentcb *tcb, int number) {
    tcb->msgtext_buf[0] = '\0';
    int length = 0;
    rgetlmsg_rir(number, tcb->msgtext_buf, kMsgTextBufferSize, &length, nullptr);
    tcb->msgtext_num = number;
    return tcb->msgtext_buf;
}
