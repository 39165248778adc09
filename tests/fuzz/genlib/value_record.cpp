// Fuzz target: value records built from outside bytes. The first byte chooses the road: a column's
// stored form read into a value record (type and length word from the next three bytes), or a text
// value converted to every target type. Every value is then shown, stored back, and converted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collection.h"
#include "oslib/storedforms/byteorder.h"
#include "value.h"

namespace {

// Room for any column: a CHAR column of the largest length word, and the largest packed decimal.
constexpr size_t kRowRoom = 0x10000 + 64;

void exercise(val_t &v, int coltype, int collen)
{
    // The whole text of a character value is as long as the value.
    const bool isText = SQLT_ISCHAR(v.v_type) && v.v_len > 0;
    std::vector<char> text(1024 + (isText ? static_cast<size_t>(v.v_len) : 0));
    rvalstr(&v, text.data(), 0, 1);
    rvalstr(&v, text.data(), 12, 0);
    val_t copy = v;
    std::vector<char> stored(kRowRoom);
    rvaldata(&copy, stored.data(), coltype, collen);
    copy = v;
    toint(&copy);
    tolong(&copy);
    todate(&copy);
    int null = 0;
    todblnull(&copy, &null);
    tsn_int8_t i8;
    toint8(&copy, &i8);
    dec_t d;
    todecimal(&copy, &d);
    todecimalmon(&copy, &d);
    dtime_t dt;
    todatetime(&copy, &dt, 0x110D);
    intrvl_t in;
    tointerval(&copy, &in, 0x0746);
    char b;
    tocbool(&copy, &b);
    char host[300];
    int16_t ind;
    for (int ctype : {CTYPE_CHAR, CTYPE_STRING, CTYPE_VARCHAR, CTYPE_FIXCHAR, CTYPE_SHORT, CTYPE_INT, CTYPE_LONG,
                      CTYPE_FLOAT, CTYPE_DOUBLE, CTYPE_DECIMAL, CTYPE_DATE, CTYPE_DTIME, CTYPE_INT8}) {
        copy = v;
        const int len = ctype == CTYPE_DTIME ? 0x0E0A : static_cast<int>(sizeof host) - 1;
        rvalcvar(&copy, host, ctype, len, &ind);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        // A text value.
        std::vector<char> bytes(data + 1, data + size);
        val_t v{};
        v.v_type = (data[0] & 2) ? SQLT_VARCHAR : SQLT_CHAR;
        v.v_data = bytes.data();
        v.v_len = static_cast<int32_t>(bytes.size());
        exercise(v, SQLT_VARCHAR, 255);
        return 0;
    }
    if (size < 4)
        return 0;
    const int coltype = data[1];
    const int collen = (data[2] << 8) | data[3];
    std::vector<char> row(kRowRoom, 0);
    std::memcpy(row.data(), data + 4, size - 4 < kRowRoom ? size - 4 : kRowRoom);
    // A collection's stored form starts with its own length, which is outside input too: keep it within
    // the row, with room for the form to be stored back.
    const bool collection = coltype >= SQLT_SET && coltype <= SQLT_ROW;
    if (collection && (ldlong(row.data()) < 0 || ldlong(row.data()) > static_cast<int>(kRowRoom) - 1024))
        stlong(static_cast<int>(kRowRoom) - 1024, row.data());
    val_t v{};
    v.v_type = static_cast<int16_t>(coltype);
    if (rdataval(row.data(), coltype, collen, &v) != 0) {
        if (collection)
            tsn_coll_free(&v.v_coll);
        return 0;
    }
    // A variable-length value's own length word is outside input: keep it within the row.
    if ((coltype == SQLT_UDTVAR || coltype == SQLT_UDTFIXED || coltype == SQLT_LVARCHAR) &&
        (v.v_len < 0 || static_cast<size_t>(v.v_len) > kRowRoom - 5))
        return 0;
    exercise(v, coltype, collen);
    if (collection)
        tsn_coll_free(&v.v_coll);
    return 0;
}
