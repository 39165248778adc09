/*
 * How a text longer than its CHAR, NCHAR, VARCHAR or NVARCHAR column is written in the current database.
 *
 * A column's length counts bytes of the database's code set. The text is cut to the length on whole
 * characters: in a multibyte code set the cut steps back over a character the length would split, by the
 * locale library's stepping of the database locale's code set, so that no half character is stored
 * (which every later fetch would refuse as text of no code set). In a database MODE ANSI a longer text
 * written into a column is refused with -1279 instead; texts compared with a column are cut in either.
 */
#ifndef TSN_ENGINE_TEXTRULES_H
#define TSN_ENGINE_TEXTRULES_H

#include <cstddef>
#include <string>

struct gl_locale_obj;

namespace tsn::engine {

class TextRules {
public:
    TextRules() = default;
    TextRules(const TextRules &) = delete;
    TextRules &operator=(const TextRules &) = delete;
    ~TextRules();

    // The rules of a database opened with this locale and log mode; reset() the rules of none.
    void use(const std::string &dbLocale, bool ansi);
    void reset() { use({}, false); }

    // Fits text to limit bytes: 0, or -1279 for a longer text written in an ANSI database.
    int fit(std::string &text, size_t limit, bool written) const;

private:
    // The longest prefix of text of at most limit bytes that ends on a character's end.
    size_t wholeCharacters(const std::string &text, size_t limit) const;

    std::string locale_;
    bool ansi_ = false;
    mutable gl_locale_obj *loaded_ = nullptr; // the locale's character stepping, loaded when first needed
    mutable bool tried_ = false;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_TEXTRULES_H
