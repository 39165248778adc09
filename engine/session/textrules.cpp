/*
 * Texts longer than their column (see textrules.h).
 */
#include "engine/session/textrules.h"

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "zodado/gllocale.h"

namespace tsn::engine {

TextRules::~TextRules()
{
    reset();
}

void TextRules::use(const std::string &dbLocale, bool ansi)
{
    if (loaded_ != nullptr)
        gl_lc_unload(loaded_);
    loaded_ = nullptr;
    tried_ = false;
    locale_ = dbLocale;
    ansi_ = ansi;
}

size_t TextRules::wholeCharacters(const std::string &text, size_t limit) const
{
    if (!tried_ && !locale_.empty()) {
        // Loaded only for a text that needs a cut, which few statements write.
        tried_ = true;
        int registered[RIRENV_CATEGORIES] = {};
        if (get_locale(&loaded_, locale_.c_str(), registered) != 0)
            loaded_ = nullptr;
    }
    if (loaded_ == nullptr || gl_mb_loc_max(loaded_) <= 1)
        return limit;
    size_t offset = 0;
    while (offset < limit) {
        const size_t left = text.size() - offset;
        int n = gl_full_mblen(loaded_, text.data() + offset, static_cast<int>(left < 8 ? left : 8));
        if (n <= 0)
            n = 1; // a byte of no character (or NUL) counts as one of its own
        if (offset + static_cast<size_t>(n) > limit)
            break;
        offset += static_cast<size_t>(n);
    }
    return offset;
}

int TextRules::fit(std::string &text, size_t limit, bool written) const
{
    if (text.size() <= limit)
        return 0;
    // Blanks past the length are no part of the value that is lost.
    if (written && ansi_ && text.find_first_not_of(' ', limit) != std::string::npos)
        return errnum::kColumnValueTooLong;
    text.resize(wholeCharacters(text, limit));
    return 0;
}

} // namespace tsn::engine
