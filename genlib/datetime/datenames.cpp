/*
 * datenames.cpp: the day and month names of the message files, the old DBDATE pattern ("mm/dd/yyyy"),
 * and a DBDATE-style text derived from the C library's date format.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

#include "datetime.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"
#include "msgfile.h"

extern "C" {
char *_dayarray[7];
char *_monarray[12];
char *_montharray[12];
int _inmdflag = 0;
}

namespace {

constexpr int kNameBuffer = 120;

// One message text kept for the life of the process and split at '|' into count names. A reload (after
// a failed one) replaces the text it loaded before.
int loadNames(int msgnum, char *&kept, char **names, int count)
{
    std::string text(kNameBuffer, '\0');
    int length = 0;
    int rc = rget_lmsg(msgnum, text.data(), kNameBuffer, &length);
    if (rc == errnum::kMsgCut && length > 0) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        rc = rget_lmsg(msgnum, text.data(), length + 1, &length);
    }
    if (rc != 0)
        return rc;
    char *copy = strdup(text.c_str());
    if (copy == nullptr)
        return errnum::kNoScratch;
    std::free(kept);
    kept = copy;
    char *p = kept;
    for (int i = 0; i < count && p != nullptr; ++i) {
        names[i] = p;
        p = std::strchr(p, '|');
        if (p != nullptr)
            *p++ = '\0';
    }
    return 0;
}

struct PatternState {
    char pattern[12] = {};
    bool computed = false;
};

PatternState &oldPattern()
{
    static PatternState state;
    return state;
}

} // namespace

namespace dt {

int oldDbdatePattern(const char *text, char *out)
{
    const size_t len = std::strlen(text);
    // The separator: the last '/', '-' or '.', unless a '0' (no separator) comes after it.
    char sep = text[0];
    for (size_t i = len; i-- > 0;) {
        if (std::strchr("/-.0", text[i]) != nullptr) {
            sep = text[i];
            break;
        }
    }
    if (sep == '0')
        sep = '\0';
    else if (std::strchr(" -./", sep) == nullptr)
        sep = '/';
    size_t end = len;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    int era = 0;
    if (end >= 2 && text[end - 1] == '1' && std::strchr("CcJj", text[end - 2]) != nullptr)
        era = 1;
    else if (end >= 2 && text[end - 1] == '2' && (text[end - 2] == 'J' || text[end - 2] == 'j'))
        era = 2;
    int days = 0, months = 0, years = 0;
    for (size_t i = 0; i < len; ++i) {
        const int c = std::toupper(static_cast<unsigned char>(text[i]));
        days += c == 'D';
        months += c == 'M';
        if (c == 'Y') {
            if (text[i + 1] != '2' && text[i + 1] != '4')
                return errnum::kDatePattern;
            ++years;
        }
    }
    if (days != 1 || months != 1 || years != 1)
        return errnum::kDatePattern;
    // Three fields of at most five letters and two separators fit the 12 bytes.
    std::string pattern;
    int fields = 0;
    for (size_t i = 0; i < len && fields < 3; ++i) {
        const int c = std::toupper(static_cast<unsigned char>(text[i]));
        if (c == 'D') {
            pattern.append("dd");
        } else if (c == 'M') {
            pattern.append("mm");
        } else if (c == 'Y') {
            if (era != 0)
                pattern.push_back(era == 1 ? 'g' : 'e');
            pattern.append(text[i + 1] == '4' ? 4 : 2, 'y');
        } else {
            continue;
        }
        if (++fields < 3 && sep != '\0')
            pattern.push_back(sep);
    }
    std::memcpy(out, pattern.c_str(), pattern.size() + 1);
    return 0;
}

// The C library's format must be exactly three conversions of d, m and y (either case) with one
// separator between them ("%m/%d/%y"); anything longer or otherwise shaped is refused rather than
// copied into the caller's six bytes.
char *dbdateOfFormat(const char *format, char *buffer)
{
    if (format == nullptr || std::strlen(format) != 8)
        return nullptr;
    const char mark = format[0];
    const char sep = format[2];
    if (format[3] != mark || format[6] != mark || format[5] != sep || sep == mark)
        return nullptr;
    const char letters[3] = {format[1], format[4], format[7]};
    for (int i = 0; i < 3; ++i) {
        if (std::strchr("dmyDMY", letters[i]) == nullptr)
            return nullptr;
        buffer[i] = letters[i];
    }
    buffer[3] = '4';
    buffer[4] = sep;
    buffer[5] = '\0';
    return buffer;
}

} // namespace dt

extern "C" {

int _initmdarray(void)
{
    struct NameMessage {
        int msgnum;
        char **names;
        int count;
    };
    static const NameMessage messages[] = {
        {1200, _dayarray, 7},
        {1201, _monarray, 12},
        {1206, _montharray, 6},
        {1207, _montharray + 6, 6},
    };
    static char *texts[4] = {};
    for (int i = 0; i < 4; ++i) {
        const NameMessage &m = messages[i];
        if (const int rc = loadNames(m.msgnum, texts[i], m.names, m.count); rc != 0) {
            set_toerrno(rc);
            return rc;
        }
    }
    _inmdflag = 1;
    return 0;
}

void fmtstr(char *buffer)
{
    PatternState &state = oldPattern();
    if (!state.computed) {
        const char *dbdate = idx_ggetenv("DBDATE", TSN_ENV_DBDATE);
        if (dt::oldDbdatePattern(dbdate != nullptr ? dbdate : "MDY4/", state.pattern) != 0)
            state.pattern[0] = '\0';
        state.computed = true;
    }
    std::strcpy(buffer, state.pattern);
}

char *getdbdate(char *buffer)
{
    return dt::dbdateOfFormat(nl_langinfo(D_FMT), buffer);
}

} // extern "C"
