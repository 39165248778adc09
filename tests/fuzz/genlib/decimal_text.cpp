// Fuzz target for decimal and INT8 text parsing: any bytes must parse or be refused without reading
// past the given length, and a parsed decimal must survive its display text and its packed form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "int8.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that any read past the length is caught by the sanitizer.
    std::vector<char> text(data, data + size);
    const int len = static_cast<int>(size);

    dec_t d;
    const int rc = deccvasc(text.data(), len, &d);
    tsn_int8_t v;
    tsn_int8cvasc(text.data(), len, &v);
    if (rc != 0 || d.sign == DECPOSNULL)
        return 0;

    // Every value shows all its digits in a 200-column field and reads back unchanged.
    char field[200];
    require(dectoasc(&d, field, sizeof field, -1) == 0);
    dec_t back;
    require(deccvasc(field, sizeof field, &back) == 0);
    require(deccmp(&d, &back) == 0);

    // Narrow fields never overflow their length.
    for (int width : {1, 3, 6, 12}) {
        std::vector<char> narrow(static_cast<size_t>(width));
        dectoasc(&d, narrow.data(), width, -1);
        dbltoasc(&d, narrow.data(), width, 2);
    }

    // The packed form holds every value but the few it cannot tell from NULL, which it refuses.
    std::vector<unsigned char> packed(static_cast<size_t>(d.ndigits + 1));
    if (decstore(&d, packed.data(), static_cast<int>(packed.size())) != 0) {
        require(d.sign == 0 && d.exponent > DECEXPMAX);
        return 0;
    }
    require(lddecimal(packed.data(), static_cast<int>(packed.size()), &back) == 0 || d.exponent > DECEXPMAX);
    require(deccmp(&d, &back) == 0);

    tsn_int8_t i8;
    if (tsn_int8cvdec(&back, &i8) == 0) {
        dec_t again;
        require(tsn_int8todec(&i8, &again) == 0 && deccmp(&again, &back) == 0);
    }
    return 0;
}
