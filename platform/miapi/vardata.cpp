// Variable-length data of the client API: a length and a pointer to bytes that the datum owns (made by
// mi_new_var or mi_string_to_lvarchar) or borrows (given by mi_set_varptr). Texts handed out are
// NUL-terminated copies freed with mi_free.
#include <cstdlib>
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/numtext.h"
#include "mi.h"
#include "platform/miapi/vardata.h"

namespace {

// Room for the longest DECIMAL or MONEY text: 32 digits, sign, separators, currency symbols.
constexpr int kNumberText = 256;

// Frees the bytes only when the datum owns them, then clears both fields so a second call frees
// nothing. The length stays as it was.
void dropData(mi_lvarchar *v)
{
    if (v->owned)
        std::free(v->data);
    v->data = nullptr;
    v->owned = false;
}

// Formats into a stack buffer and returns an owned copy; a null value or a negative result from
// the formatter gives nullptr.
mi_lvarchar *textDatum(int (*format)(char *, int, const dec_t *, const char *), const dec_t *value)
{
    if (value == nullptr)
        return nullptr;
    char text[kNumberText];
    if (format(text, sizeof text, value, nullptr) < 0)
        return nullptr;
    return mi_string_to_lvarchar(text);
}

} // namespace

extern "C" {

void *mi_alloc(int size)
{
    // The size is widened before the 1 is added, so the largest int cannot overflow, and a size of
    // 0 still asks for one zeroed byte.
    return size < 0 ? nullptr : std::calloc(1, static_cast<size_t>(size) + 1);
}

void mi_free(void *memory)
{
    std::free(memory);
}

mi_lvarchar *mi_new_var(int length)
{
    if (length < 0)
        return nullptr;
    auto *v = static_cast<mi_lvarchar *>(std::calloc(1, sizeof(mi_lvarchar)));
    if (v == nullptr)
        return nullptr;
    v->length = length;
    // A length of 0 gets no buffer: data stays null and owned false from calloc.
    if (length > 0) {
        v->data = static_cast<char *>(std::calloc(1, static_cast<size_t>(length)));
        if (v->data == nullptr) {
            std::free(v);
            return nullptr;
        }
        v->owned = true;
    }
    return v;
}

int mi_var_free(mi_lvarchar *v)
{
    if (v == nullptr)
        return -1;
    dropData(v);
    std::free(v);
    return 0;
}

char *mi_get_vardata(mi_lvarchar *v) { return v != nullptr ? v->data : nullptr; }
int mi_get_varlen(mi_lvarchar *v) { return v != nullptr ? v->length : -1; }

// Borrows data without copying it, so the caller must keep it alive. The length is unchanged;
// mi_set_varlen sets it.
void mi_set_varptr(mi_lvarchar *v, char *data)
{
    if (v == nullptr)
        return;
    dropData(v);
    v->data = data;
}

void mi_set_varlen(mi_lvarchar *v, int length)
{
    // Changes the count alone, without resizing the buffer, so length must stay within the bytes
    // data points to.
    if (v != nullptr && length >= 0)
        v->length = length;
}

char *mi_lvarchar_to_string(mi_lvarchar *v)
{
    // Null data is accepted with length 0, which gives an empty string.
    if (v == nullptr || v->length < 0 || (v->data == nullptr && v->length > 0))
        return nullptr;
    auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(v->length) + 1));
    if (text == nullptr)
        return nullptr;
    if (v->length > 0)
        std::memcpy(text, v->data, static_cast<size_t>(v->length));
    text[v->length] = '\0';
    return text;
}

mi_lvarchar *mi_string_to_lvarchar(const char *text)
{
    // Null text makes the same empty datum as "". The terminator is not stored: "abc" gives length
    // 3 and three bytes.
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(0x7FFFFFFF))
        return nullptr;
    mi_lvarchar *v = mi_new_var(static_cast<int>(n));
    if (v != nullptr && n > 0)
        std::memcpy(v->data, text, n);
    return v;
}

mi_lvarchar *mi_binary_to_decimal(const dec_t *value)
{
    return textDatum(tsn_gl_format_number, value);
}

mi_lvarchar *mi_binary_to_money(const dec_t *value)
{
    return textDatum(tsn_gl_format_money, value);
}

} // extern "C"
