// Fuzz target for decimal arithmetic on records as a caller may hand them over: two records taken from the
// bytes as they lie (exponent, sign, digit count and the sixteen digit bytes, bytes above 99 and counts out
// of range included). Every operation must leave a result within its record, the same whether or not the
// result is one of the operands, and a pair that takes an operation's short road must get what its general
// road gives the same values with a leading zero digit, and what the roads of longer operands give them
// with a trailing zero digit; the sum, difference and product by each copy of their roads the processor
// runs must give what decadd, decsub and decmul give.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameResult(int rc, const dec_t &got, int rcOther, const dec_t &other)
{
    if (rc != rcOther || got.sign != other.sign || got.exponent != other.exponent || got.ndigits != other.ndigits)
        return false;
    const int n = got.ndigits < 0 ? 0 : (got.ndigits > DECSIZE ? DECSIZE : got.ndigits);
    return std::memcmp(got.digits, other.digits, static_cast<size_t>(n)) == 0;
}

// d with a leading zero digit, one place higher: the same value, which the operations read by their
// general road. False when the record has no room for it or is not a plain value.
bool withLeadingZero(const dec_t &d, dec_t *twin)
{
    if (d.sign == DECPOSNULL || d.ndigits < 1 || d.ndigits >= DECSIZE || d.digits[0] == 0 || d.exponent == INT16_MAX)
        return false;
    *twin = d;
    twin->digits[0] = 0;
    std::memcpy(twin->digits + 1, d.digits, static_cast<size_t>(d.ndigits));
    twin->ndigits = static_cast<int16_t>(d.ndigits + 1);
    twin->exponent = static_cast<int16_t>(d.exponent + 1);
    return true;
}

// d with a trailing zero digit: the same value, whose longer count may send a pair down another road.
// False when the record has no room for it or is not a plain value.
bool withTrailingZero(const dec_t &d, dec_t *twin)
{
    if (d.sign == DECPOSNULL || d.ndigits < 1 || d.ndigits >= DECSIZE || d.digits[0] == 0)
        return false;
    *twin = d;
    twin->digits[d.ndigits] = 0;
    twin->ndigits = static_cast<int16_t>(d.ndigits + 1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 * sizeof(dec_t))
        return 0;
    dec_t a, b;
    std::memcpy(&a, data, sizeof a);
    std::memcpy(&b, data + sizeof a, sizeof b);
    dec_t aTwin, bTwin, aLonger, bLonger;
    const bool aHasTwin = withLeadingZero(a, &aTwin), bHasTwin = withLeadingZero(b, &bTwin);
    const bool aHasLonger = withTrailingZero(a, &aLonger), bHasLonger = withTrailingZero(b, &bLonger);

    using Operation = int (*)(const dec_t *, const dec_t *, dec_t *);
    for (const Operation op : {Operation{decadd}, Operation{decsub}, Operation{decmul}, Operation{decdiv}}) {
        dec_t r;
        const int rc = op(&a, &b, &r);
        require(r.sign == DECPOSNULL || (r.ndigits >= 0 && r.ndigits <= DECSIZE));
        dec_t inA = a;
        require(sameResult(op(&inA, &b, &inA), inA, rc, r));
        dec_t inB = b;
        require(sameResult(op(&a, &inB, &inB), inB, rc, r));
        dec_t general;
        if (aHasTwin)
            require(sameResult(op(&aTwin, &b, &general), general, rc, r));
        if (bHasTwin)
            require(sameResult(op(&a, &bTwin, &general), general, rc, r));
        if (aHasLonger)
            require(sameResult(op(&aLonger, &b, &general), general, rc, r));
        if (bHasLonger)
            require(sameResult(op(&a, &bLonger, &general), general, rc, r));
    }
    // decadd and decsub are bound to one copy of their road; each copy this processor runs must give what
    // they give.
    for (int sub = 0; sub <= 1; ++sub) {
        dec_t r, copy;
        const int rc = sub ? decsub(&a, &b, &r) : decadd(&a, &b, &r);
        for (int shuffle = 0; shuffle <= _tsn_dec_byte_shuffle(); ++shuffle)
            require(sameResult(_tsn_decadsb_copy(&a, &b, &copy, sub, shuffle), copy, rc, r));
    }
    // So is decmul, to one copy of its roads, which must write the record byte for byte alike.
    for (int shuffle = 0; shuffle <= _tsn_dec_byte_shuffle(); ++shuffle) {
        dec_t r, copy;
        std::memset(&r, 0x5A, sizeof r);
        std::memset(&copy, 0x5A, sizeof copy);
        const int rc = decmul(&a, &b, &r);
        require(_tsn_decmul_copy(&a, &b, &copy, shuffle) == rc && std::memcmp(&r, &copy, sizeof r) == 0);
    }
    // And decdiv, to the copy by reciprocals or the one by the divide instruction; both run anywhere.
    for (int instruction = 0; instruction <= 1; ++instruction) {
        dec_t r, copy;
        std::memset(&r, 0x5A, sizeof r);
        std::memset(&copy, 0x5A, sizeof copy);
        const int rc = decdiv(&a, &b, &r);
        require(_tsn_decdiv_copy(&a, &b, &copy, instruction) == rc && std::memcmp(&r, &copy, sizeof r) == 0);
    }
    const int order = deccmp(&a, &b);
    require(order >= -2 && order <= 1);
    if (aHasTwin)
        require(deccmp(&aTwin, &b) == order);
    if (bHasTwin)
        require(deccmp(&a, &bTwin) == order);
    return 0;
}
