/*
 * What the object interface's tests against the engine read back as text: a string's characters, a
 * row's column, and the order in which error callbacks heard a failure.
 */
#ifndef TSN_TESTS_OBJIF_ENGINE_TEXT_H
#define TSN_TESTS_OBJIF_ENGINE_TEXT_H

#include <string>
#include <vector>

#include "it.h"

namespace objiftest {

inline std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// The text of column i of row, or "(none)".
inline std::string columnText(ITRow *row, long i)
{
    ITValue *v = row != nullptr ? row->Column(i) : nullptr;
    if (v == nullptr)
        return "(none)";
    std::string t = text(v->Printable());
    v->Release();
    return t;
}

// Who heard an error, in order, and what each heard.
struct Heard {
    std::vector<std::string> order;
    std::vector<std::string> errors;
};

inline ITCallbackResult heardBy(const char *who, const ITErrorManager &owner, void *user)
{
    auto *heard = static_cast<Heard *>(user);
    heard->order.push_back(who);
    heard->errors.push_back(text(owner.ErrorText()));
    return 0;
}

} // namespace objiftest

#endif // TSN_TESTS_OBJIF_ENGINE_TEXT_H
