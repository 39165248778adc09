/*
 * sqltext_compare.cpp: comparison of names without regard to case, character by character in the client
 * locale, as used for the type names of host values.
 */
#include <cstring>
#include <string_view>

#include "genlib/sqltext/sqltext.h"

namespace {

// Steps through a text one locale character at a time; a byte that is no character counts as one.
class CharReader {
public:
    CharReader(gl_locale_obj *loc, const char *text) : loc_(loc), text_(text) {}

    // The next character, or false at the end of the text.
    bool next(tsn::sqltext::TextChar &c)
    {
        const int n = tsn::sqltext::charLength(loc_, text_.data() + pos_, text_.size() - pos_);
        if (n == 0)
            return false;
        const int length = n > 0 ? n : 1;
        c = {tsn::sqltext::wideAt(loc_, text_.data() + pos_, length), pos_, static_cast<size_t>(length)};
        pos_ += static_cast<size_t>(length);
        return true;
    }

    const char *data() const { return text_.data(); }

private:
    gl_locale_obj *loc_;
    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

extern "C" int bycbcmpr(const char *a, const char *b, int n)
{
    using tsn::sqltext::kAlpha;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    CharReader left(loc, a != nullptr ? a : "");
    CharReader right(loc, b != nullptr ? b : "");
    for (int i = 0; i < n; ++i) {
        tsn::sqltext::TextChar x{};
        tsn::sqltext::TextChar y{};
        const bool hasX = left.next(x);
        const bool hasY = right.next(y);
        if (!hasX || !hasY)
            return hasX == hasY ? 0 : (hasX ? 1 : -1);
        if (x.wc == y.wc)
            continue;
        if (tsn::sqltext::hasClass(loc, x.wc, kAlpha) && tsn::sqltext::hasClass(loc, y.wc, kAlpha)) {
            const gl_wchar lx = tsn::sqltext::lowerOf(loc, left.data(), x);
            const gl_wchar ly = tsn::sqltext::lowerOf(loc, right.data(), y);
            if (lx == ly)
                continue;
            return lx < ly ? -1 : 1;
        }
        return x.wc < y.wc ? -1 : 1;
    }
    return 0;
}
