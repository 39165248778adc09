// Fuzz target for the expression operators on character operands: text from outside meets every
// operator beside values of every type, and serves as a LIKE or MATCHES pattern. Nothing may read past a value's length, and comparisons must
// give a truth value (true, false or unknown) or an error with a false one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "valexpr.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr int kTextTypes[] = {SQLT_CHAR, SQLT_VARCHAR, SQLT_NCHAR, SQLT_NVARCHAR};

constexpr int kOperators[] = {EXOP_EQ,   EXOP_NE,      EXOP_LT,      EXOP_GE,  EXOP_LIKE, EXOP_NOTLIKE,
                              EXOP_MATCHES, EXOP_NOTMATCHES, EXOP_ADD, EXOP_SUB, EXOP_MUL, EXOP_DIV};

// A value of each type the operators compute in, to face the text.
val_t partner(int which)
{
    val_t v{};
    switch (which % 8) {
    case 0: v.v_type = SQLT_INTEGER; v.v_int = 42; v.v_prec = 0xA00; break;
    case 1: v.v_type = SQLT_FLOAT; v.v_double = 2.5; break;
    case 2: v.v_type = SQLT_DECIMAL; v.v_prec = 0x0502; deccvasc("-12.75", 6, &v.v_dec); break;
    case 3: v.v_type = SQLT_MONEY; v.v_prec = 0x0702; deccvasc("3.10", 4, &v.v_dec); break;
    case 4: v.v_type = SQLT_DATE; v.v_int = 45000; v.v_prec = 0xA00; break;
    case 5:
        v.v_type = SQLT_DATETIME;
        v.v_prec = TU_DTENCODE(TU_YEAR, TU_SECOND);
        rstrdtime("2024-02-29 12:00:00", &v.v_dec, v.v_prec);
        break;
    case 6:
        v.v_type = SQLT_INTERVAL;
        v.v_prec = TU_IENCODE(3, TU_DAY, TU_SECOND);
        rstrinv("5 01:02:03", &v.v_dec, v.v_prec);
        break;
    default: v.v_type = SQLT_INT8; v.v_prec = 0x1300; tsn_int8cvasc("-9000000000", 11, &v.v_int8); break;
    }
    return v;
}

void checkTruth(int rc, const val_t &out)
{
    require(rc <= 0);
    require(out.v_type == SQLT_SMALLINT);
    if (rc != 0)
        require(out.v_ind == 0 && out.v_int == 0);
    else
        require(out.v_ind < 0 || out.v_int == 0 || out.v_int == 1);
}

} // namespace

// A multibyte client locale, so that patterns go through the wide conversion and the compiled engine.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("CLIENT_LOCALE", "en_US.utf8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int oper = kOperators[data[0] % (sizeof kOperators / sizeof kOperators[0])];
    const int type = kTextTypes[data[1] % 4];
    const size_t split = size > 3 ? data[2] % (size - 3 + 1) : 0;
    // Exact-size copies, so that any read past a length is caught by the sanitizer; an empty text still
    // has a pointer of its own, as an empty value in a row buffer does.
    const std::unique_ptr<char[]> left(new char[split]), right(new char[size - 3 - split]);
    std::memcpy(left.get(), data + 3, split);
    std::memcpy(right.get(), data + 3 + split, size - 3 - split);

    val_t a{};
    a.v_type = static_cast<int16_t>(type);
    a.v_data = left.get();
    a.v_len = static_cast<int32_t>(split);
    val_t text = a;
    text.v_data = right.get();
    text.v_len = static_cast<int32_t>(size - 3 - split);
    // A length read from a damaged row may be negative.
    if ((data[1] & 0x40) != 0)
        text.v_len = -text.v_len - 1;
    val_t b = data[1] & 0x80 ? text : partner(data[1] >> 2);

    for (int swap = 0; swap < 2; ++swap) {
        val_t x = swap ? b : a, y = swap ? a : b, out{};
        if (oper >= EXOP_ADD) {
            const int rc = oper == EXOP_ADD ? exadd(&x, &y, &out)
                           : oper == EXOP_SUB ? exsub(&x, &y, &out)
                           : oper == EXOP_MUL ? exmul(&x, &y, &out)
                                              : exdiv(&x, &y, &out);
            require(rc <= 0);
        } else {
            checkTruth(excmp(oper, &x, &y, &out), out);
        }
        val_t t = x;
        cvtosmint(&t);
        require(t.v_type == SQLT_SMALLINT && (t.v_int == 0 || t.v_int == 1));
        val_t neg{};
        exneg(&x, &neg);
        val_t day{};
        exxmdy(EXOP_DAY, &x, &day);
        extodate(&x, &day);
        exwkday(&x, &day);
        exmdy(&x, &y, &x, &day);
        val_t q{};
        q.v_type = SQLT_INTEGER;
        q.v_int = swap ? TU_DTENCODE(TU_YEAR, TU_SECOND) : TU_IENCODE(5, TU_DAY, TU_SECOND);
        val_t span{};
        exextend(&x, &q, &span);
        exunits(&x, &q, &span);
        val_t p = x, r = y, both{};
        require(exand(&p, &r, &both) == 1 && exor(&p, &r, &both) == 1 && exnot(&p, &both) == 1);
    }
    // Equal texts are equal to themselves.
    val_t out{};
    if (excmp(EXOP_EQ, &a, &a, &out) == 0 && (type == SQLT_CHAR || type == SQLT_VARCHAR))
        require(out.v_ind == 0 && out.v_int == 1);
    return 0;
}
