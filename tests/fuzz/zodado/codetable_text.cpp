// Fuzz target of the code tables' text reader: the input is read as a table with 16-bit elements and, when
// it reads, written again, read back, compressed and looked up. Any input must give a table or an error,
// never a crash or a read beyond the input; a table that reads must write and read back the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zodado/codetables/codetable.h"

namespace {

struct ErrorWord {
    int error = 0;
};

gl_multi_table *readTable(FILE *in)
{
    const uint16_t zero = 0;
    gl_multi_table *table = _gl_create_multi(2, 0, &zero);
    if (table != nullptr && _gl_fscanf_multi(in, table, 4, gl_multi_get_u16) != 0) {
        _gl_free_multi(table);
        return nullptr;
    }
    return table;
}

std::string textOf(gl_multi_table *table)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr)
        return {};
    _gl_fprintf_multi(out, table, gl_multi_put_u16);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void lookUp(gl_multi_table *table, const uint8_t *data, size_t size)
{
    ErrorWord e;
    unsigned char text[8] = {};
    std::memcpy(text, data, size < 4 ? size : 4);
    int length = 0;
    _gl_retrieve_text_multi(text, table, &length, &e);
    _gl_retrieve_text_multi_limit(text, table, static_cast<int>(size % 5), &length, &e);
    _gl_retrieve_little_endian_unicode_limit(text, table, 4, 4, &e);
    uint32_t wc = 0;
    std::memcpy(&wc, text, sizeof wc);
    _gl_retrieve_wchar_multi_nl(&e, wc, table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (in == nullptr)
        return 0;
    gl_multi_table *table = readTable(in);
    std::fclose(in);
    if (table == nullptr)
        return 0;
    lookUp(table, data, size);
    std::string text = textOf(table);
    FILE *again = fmemopen(text.data(), text.size(), "r");
    gl_multi_table *copy = again != nullptr ? readTable(again) : nullptr;
    if (again != nullptr)
        std::fclose(again);
    if (copy == nullptr || textOf(copy) != text)
        std::abort();
    _gl_compress_multi(copy);
    lookUp(copy, data, size);
    _gl_free_multi(copy);
    _gl_free_multi(table);
    return 0;
}
