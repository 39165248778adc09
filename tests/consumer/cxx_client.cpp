// A small application of the C++ interface, built against an installed tree only: it counts the
// placeholders of a statement text and has the interface raise one of its own errors, whose text comes
// from the tree's message files, to a callback. Prints "placeholders <n>" and "error <text>".
#include <cstdio>

#include "it.h"

static ITCallbackResult show(const ITErrorManager &manager, void *, long)
{
    std::printf("error %s\n", manager.ErrorText().Data());
    return 1;
}

int main()
{
    const ITString text("select ? from t where a = '?'");
    std::printf("placeholders %d\n", itCountQuestionMarks(text));
    ITLocale *locale = const_cast<ITLocale *>(ITLocale::Current());
    locale->AddCallback(show, nullptr);
    locale->DispatchError(-49894);
    locale->DelCallback(show, nullptr);
    itLocaleRelease();
    return 0;
}
