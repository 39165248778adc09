// Fuzz target: a collection column as a fetched row carries it (total length first; the first byte
// chooses the identifier width), loaded and then walked element by element with every element or ROW
// field bound to host variables: text, an integer and a collection host variable.
#include <cstddef>
#include <cstdint>

#include "collection.h"
#include "sqlda.h"
#include "sqli/collections/collvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    coll_t coll{};
    const char *form = reinterpret_cast<const char *>(data + 1);
    if (ldcollection_n(form, static_cast<int>(size - 1), &coll, 1, data[0] & 1, 1, nullptr) == 0) {
        coll_cursor cursor{};
        if (tsn_coll_open(&coll, &cursor) == 0) {
            for (int n = 0; n < 64; ++n) {
                char *bytes = nullptr;
                int len = 0;
                if (tsn_coll_next(&coll, &cursor, &bytes, &len) != 0)
                    break;
                char text[64] = {};
                int32_t number = 0;
                coll_t nested{};
                int16_t ind[3] = {};
                sqlvar_struct items[3] = {};
                items[0].sqltype = CTYPE_CHAR;
                items[0].sqllen = sizeof text;
                items[0].sqldata = text;
                items[1].sqltype = CTYPE_INT;
                items[1].sqllen = 4;
                items[1].sqldata = reinterpret_cast<char *>(&number);
                items[2].sqltype = CTYPE_COLLECTION;
                items[2].sqllen = sizeof nested;
                items[2].sqldata = reinterpret_cast<char *>(&nested);
                for (int i = 0; i < 3; ++i)
                    items[i].sqlind = &ind[i];
                // The element into each host variable (a ROW value binds its fields one after another).
                for (int i = 0; i < 3; ++i)
                    tsn_rc_get(&coll, &cursor, bytes, len, nullptr, 1, &items[i], 0, nullptr);
                tsn_coll_free(&nested);
            }
            tsn_coll_close(&coll, &cursor);
        }
    }
    tsn_coll_free(&coll);
    return 0;
}
