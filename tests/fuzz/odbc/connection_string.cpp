// Fuzz target for the ODBC driver's connection-string scanner and its code-set readers: the input, read as
// bytes, as client text of several client locales (and back into them and the database code set), as
// UTF-8 record text, and in each wide form, is applied (each distinct text once) to fresh connection
// settings with and without a handle, searched for its DSN, masked for the trace, and written back as the
// completed string and the browse list into small and large buffers; a completed string reads back as the
// settings it came from.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/odbc_connection.h"
#include "odbc/connection/connstr.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"

namespace {

SQLHDBC connection()
{
    static SQLHDBC dbc = fuzzDriverConnection();
    return dbc;
}

// The completed string of settings, applied to fresh ones, gives the same texts (a value that holds a ';'
// or a brace goes in braces); the password is masked there.
void completedStringReadsBack(const odbc::ConnInfo &info)
{
    std::wstring out;
    size_t total = 0;
    int32_t word = 0;
    if (odbc::outputFinalString(nullptr, info, out, 8 * odbc::kConnStringMax, total, false, word) != 0)
        return;
    odbc::ConnInfo back;
    back.uid[0] = L'u';  // so that the masked password is taken
    if (out.size() >= odbc::kConnStringMax || odbc::processDlgString(nullptr, back, out, word) != 0)
        return;  // a completed string may exceed what a connection string holds
    auto same = [](const wchar_t *given, const wchar_t *read) { return std::wstring_view(given) == read; };
    if (!same(info.driver, back.driver) || !same(info.database, back.database) || !same(info.host, back.host) ||
        !same(info.description, back.description) || !same(info.options, back.options))
        __builtin_trap();
}

void exercise(const std::wstring &text)
{
    auto *dbc = static_cast<odbc::HandleHeader *>(connection());
    int32_t word = 0;
    for (odbc::HandleHeader *handle : {static_cast<odbc::HandleHeader *>(nullptr), dbc}) {
        odbc::ConnInfo info;
        const int16_t applied = odbc::processDlgString(handle, info, text, word);
        if (applied == 0 && handle == nullptr)
            completedStringReadsBack(info);
        for (bool browse : {false, true}) {
            for (size_t capacity : {size_t{0}, size_t{1}, size_t{7}, odbc::kConnStringMax}) {
                std::wstring out;
                size_t total = 0;
                odbc::outputFinalString(handle, info, out, capacity, total, browse, word);
                if (capacity > 0 && out.size() >= capacity)
                    __builtin_trap();
            }
        }
        if (handle != nullptr)
            odbc::clearDiagnostics(handle);
    }
    std::wstring value;
    odbc::getDlgValue(nullptr, text, L"DSN", value, word);
    odbc::maskPasswords(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    // The readings of the input that differ: most inputs read the same in several code sets, and each
    // distinct text is applied once.
    std::vector<std::wstring> texts{odbc::codeset::fromBytes(bytes)};
    odbc::codeset::fromUtf8(bytes);
    for (const char *client : {"en_US.utf8", "ja_JP.sjis", "en_US.8859-1"}) {
        const odbc::codeset::CodeSets *sets = nullptr;
        std::wstring text;
        if (odbc::codeset::codeSetsFor(client, odbc::codeset::kDefaultLocale, &sets) != 0 ||
            odbc::codeset::fromClient(*sets, bytes, text) != 0)
            continue;
        std::string back;
        odbc::codeset::toClient(*sets, text, back);
        odbc::codeset::toDatabase(*sets, text, back);
        std::wstring fromDatabase;
        odbc::codeset::fromDatabase(*sets, bytes, fromDatabase);
        texts.push_back(std::move(text));
    }
    for (int32_t form : {odbc::kFormUtf8, odbc::kFormUcs2, odbc::kFormUcs4}) {
        std::wstring text;
        long units = static_cast<long>(size / odbc::codeset::unitSize(form));
        if (odbc::codeset::fromApp(form, bytes.data(), units, text) == 0) {
            std::string back(size + 8, '\0');
            long full = 0;
            bool cut = false;
            odbc::codeset::toApp(form, text, back.data(), static_cast<long>(back.size()), full, cut);
            texts.push_back(std::move(text));
        }
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (const std::wstring &text : texts)
        exercise(text);
    return 0;
}
