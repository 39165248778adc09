// Fuzz target for LIKE and MATCHES patterns: the byte and wide engines, the pattern compiler and the
// compiled matcher, plain and through the collation normaliser (the ignorable and equivalent sequences
// of en_US in UTF-8), on text of any bytes. The first
// byte chooses the operator and the mode and where the subject ends and the pattern begins. Results
// must be 0 or 1; on ASCII text the byte and wide engines must agree, and so must the compiled engine
// when the subject does not end in blanks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "envtable.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch.h"

namespace {

void require(bool condition)
{
    if (!condition)
        abort();
}

bool ascii(const std::string &s)
{
    for (unsigned char c : s)
        if (c == 0 || c >= 0x80)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ::setenv("CLIENT_LOCALE", "en_US.utf8", 1);
    if (chkglsinit() != 0 || CheckRirEnv()->locale == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t cut = rest.empty() ? 0 : (flags >> 3) % (rest.size() + 1);
    const std::string subject = rest.substr(0, cut), pattern = rest.substr(cut);
    const bool matches = (flags & 1) != 0;
    const int normalise = (flags >> 1) & 1;
    const int many = matches ? '*' : '%', one = matches ? '?' : '_';
    const bool ansi = (flags >> 2) & 1;
    gen_setansidb(ansi);

    const int byte = rescfixstrmatch(subject.data(), static_cast<int>(subject.size()), pattern.data(),
                                     static_cast<int>(pattern.size()), many, one, '\\');
    require(byte == 0 || byte == 1);
    const int wide = rwildmatch(subject.c_str(), pattern.c_str(), many, one);
    require(wide >= -1 && wide <= 1);
    if (ascii(subject) && ascii(pattern))
        require(byte == wide);

    gl_locale_obj *loc = CheckRirEnv()->locale;
    std::vector<gl_wchar> wpattern(pattern.size() + 1, 0);
    if (loc->mbstowcs_fp(loc, wpattern.data(), pattern.c_str(), static_cast<int>(wpattern.size())) >= 0) {
        if (relist *list = rcnvtorelist(wpattern.data(), many, one, '\\', normalise); list != nullptr) {
            const int r = rrewildmatch(subject.data(), static_cast<int>(subject.size()), list, normalise);
            require(r == 0 || r == 1);
            // Without trailing blanks in the subject, the compiled engine agrees with the byte engine.
            const bool blankEnd = !subject.empty() && (subject.back() == ' ' || subject.back() == '\t');
            if (!normalise && !ansi && !blankEnd && ascii(subject) && ascii(pattern))
                require(r == byte);
            rfreerelist(list);
        }
    }
    gen_setansidb(0);
    return 0;
}
