// number_locale.h: a single-byte locale object with hand-set LC_NUMERIC and LC_MONETARY conventions (ASCII
// classes), for the number text tests and fuzz targets.
#ifndef TSN_TESTS_ZODADO_NUMBER_LOCALE_H
#define TSN_TESTS_ZODADO_NUMBER_LOCALE_H

#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "zodado/multibyte/glmb.h"
#include "zodado/gllocale.h"

// Backs a gl_locale_obj with strings, sign vectors and a class table that live in the same object,
// so a test can pick its conventions without loading a locale. The constructor applies C-like
// defaults through the same chained setters that tests call. Group lists and currency layout go
// straight into the locale object, while text is only stored; get() then publishes the text
// pointers. Call get() again after a setter and before the next use of the locale. The table at
// the end holds conventions to feed through these setters.
class NumberLocale {
public:
    NumberLocale()
    {
        // Bytes from 128 up get no class, whatever the C library's current locale says about them.
        // A tab counts as space and blank, a newline as space only.
        for (int c = 0; c < 256; ++c)
            classes_[static_cast<size_t>(c)] = static_cast<unsigned short>(
                (c < 128 && std::isdigit(c) ? GL_CLASS_DIGIT : 0) | (c < 128 && std::isspace(c) ? GL_CLASS_SPACE : 0) |
                (c == ' ' || c == '\t' ? GL_CLASS_BLANK : 0));
        loc_.single_byte = 1;
        loc_.sb_class = classes_.data();
        loc_.mbstowcs_fp = _gl_is_mbstowcs;
        numeric(".", ",", {3});
        monetary(".", ",", {3});
        signs("-", "");
        money("$", "USD ", 2);
    }
    // A copied loc_ would still point at the class table and strings of the object it came from.
    NumberLocale(const NumberLocale &) = delete;
    NumberLocale &operator=(const NumberLocale &) = delete;

    NumberLocale &numeric(const char *point, const char *separator, std::initializer_list<int> groups)
    {
        point_ = std::string(point);
        sep_ = std::string(separator);
        setGroups(loc_.grouping, groups);
        return *this;
    }
    NumberLocale &monetary(const char *point, const char *separator, std::initializer_list<int> groups)
    {
        monPoint_ = std::string(point);
        monSep_ = std::string(separator);
        setGroups(loc_.mon_grouping, groups);
        return *this;
    }
    // Each sign is kept as bytes and as wide text because the locale object has a field for either
    // form.
    NumberLocale &signs(const char *negative, const char *positive)
    {
        neg_ = wide(negative);
        pos_ = wide(positive);
        negBytes_ = negative;
        posBytes_ = positive;
        return *this;
    }
    // The currency symbols, fraction digits and layout values of LC_MONETARY (cs_precedes, sep_by_space and
    // sign_posn, positive then negative).
    NumberLocale &money(const char *currency, const char *international, int fracDigits,
                        std::array<int, 6> layout = {1, 0, 1, 1, 0, 1})
    {
        currency_ = currency;
        intCurrency_ = international;
        loc_.int_frac_digits = loc_.frac_digits = fracDigits;
        loc_.p_cs_precedes = layout[0];
        loc_.p_sep_by_space = layout[1];
        loc_.p_sign_posn = layout[2];
        loc_.n_cs_precedes = layout[3];
        loc_.n_sep_by_space = layout[4];
        loc_.n_sign_posn = layout[5];
        return *this;
    }
    // Reassigning a string or vector may move its buffer, so every text pointer is set afresh
    // here. The result points into this object and must not outlive it. The error word is cleared
    // too.
    gl_locale_obj *get()
    {
        loc_.currency_symbol = currency_.data();
        loc_.int_curr_symbol = intCurrency_.data();
        loc_.decimal_point = point_.data();
        loc_.thousands_sep = sep_.data();
        loc_.mon_decimal_point = monPoint_.data();
        loc_.mon_thousands_sep = monSep_.data();
        loc_.num_negative_sign_w = neg_.data();
        loc_.num_positive_sign_w = pos_.data();
        loc_.negative_sign_w = neg_.data();
        loc_.positive_sign_w = pos_.data();
        loc_.num_negative_sign = negBytes_.data();
        loc_.num_positive_sign = posBytes_.data();
        loc_.negative_sign = negBytes_.data();
        loc_.positive_sign = posBytes_.data();
        loc_.error = 0;
        return &loc_;
    }

    static std::vector<gl_wchar> wide(const std::string &s)
    {
        // Where char is signed, 0xAD arrives as a negative number; the mask brings it back to
        // 0xAD.
        std::vector<gl_wchar> out(s.begin(), s.end());
        for (auto &c : out)
            c &= 0xFF;
        // A vector has no terminator of its own; with this one an empty sign becomes a valid empty
        // wide string.
        out.push_back(0);
        return out;
    }

private:
    // The count goes first, then the sizes: {3, 2} is stored as 2, 3, 2 and an empty list as 0.
    // Entries of an earlier, longer list stay in place behind the count. The array needs room for
    // one more entry than the list.
    static void setGroups(int32_t *grouping, std::initializer_list<int> groups)
    {
        grouping[0] = static_cast<int32_t>(groups.size());
        int i = 1;
        for (int g : groups)
            grouping[i++] = g;
    }

    gl_locale_obj loc_{};
    std::array<unsigned short, 256> classes_{};
    std::string point_, sep_, monPoint_, monSep_, negBytes_, posBytes_, currency_ = "$", intCurrency_ = "USD ";
    std::vector<gl_wchar> neg_, pos_;
};

// LC_NUMERIC conventions of every shape the number text must handle: points and separators of one and more
// bytes or none, signs of several bytes, group lists that repeat, end or are empty, bytes above ASCII.
struct HandSet {
    const char *point;
    const char *separator;
    // An initializer_list doesn't own its elements; those of the table below last as long as the
    // table, which has static storage.
    std::initializer_list<int> groups;
    const char *negative;
    const char *positive;
};

inline const HandSet kHandSetConventions[] = {
    {".", ",", {3}, "-", ""},       {",", ".", {3}, "-", "+"},     {"", "", {3}, "", ""},
    {"<>", "__", {3, 2}, "NEG", "POS"}, {".", " ", {3, 0}, "(", "+++"}, {".", ",", {2, 3, 0}, "-", ""},
    {".", ",", {1}, "-", ""},       {".", ",", {-1}, "-", ""},     {".", ",", {0}, "-", ""},
    {"\xB7", "\xA0", {3}, "\xAD", "+"}, {".", ",", {4, 1, -1}, "-", ""}, {".", ",", {}, "-", ""},
};

#endif
