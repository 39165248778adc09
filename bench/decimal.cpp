// Decimal arithmetic, comparison and text conversion of dec_t beside GCC's std::decimal::decimal128
// (IEEE 754 decimal, BID encoding, libgcc's software arithmetic) on the same operands: a mixed set of 10 to
// 30 digits for every operation, and for addition, multiplication and division also operands of each
// length from 1 to 32 digits, each length's two sides run one after the other. After the runs it prints,
// per operation and per length, the time of each (the fastest repetition with --benchmark_repetitions) and
// the ratio dec_t / decimal128 (below 1: dec_t is faster). Every operand's conversion to dec_t is checked
// before anything is timed: a failed one (no client locale, for one) leaves a record without digits whose
// arithmetic costs next to nothing.
//
// decimal128 has no text conversion of its own in libstdc++; the text rows compare with codecs of its
// encoding (coefficient and exponent to and from plain digits). The peer the ratios use is a tuned codec:
// one 128-bit division by 10^19, then 64-bit halves written two digits at a time from a table, and text
// read in 19-digit 64-bit pieces. The plain codec (a 128-bit division per digit) is kept beside it.
//
// With --instructions the per-length rows also show the instructions of one operation on each side,
// counted by callgrind in a child run of this program (--count-passes): a pass of the 1024 operations of
// each side, operation and length, each pass counted apart, the loop's own few instructions included.
// Under callgrind the entry points are bound as for a processor without a fast divide instruction: the
// quotient counted is the copy by reciprocals, also where the timed runs use the divide instruction.
//
// The compare peer makes a single library call (a < b), the least a decimal128 comparison costs; the
// three-way form (a < b, then a == b) is kept beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decimal.h"
#include "support/pass_instructions.h"
#include "support/ratio_reporter.h"

#if defined(__has_include) && __has_include(<decimal/decimal>) && defined(__GNUC__) && !defined(__clang__)
#include <decimal/decimal>
#define TSN_HAVE_DECIMAL128 1
#else
#define TSN_HAVE_DECIMAL128 0
#endif

namespace {

constexpr size_t OperandCount = 1024;
constexpr int LongestOperand = DECSIZE * 2; // the digits a dec_t holds

struct Operand {
    std::string text;   // plain digits with a point, e.g. -12345.6789
    unsigned __int128 coefficient;
    int exponent;       // value = coefficient x 10^exponent
    bool negative;
};

// Random values of fewest to most significant digits with the point anywhere among the digits (where a
// dec_t can hold them all).
std::vector<Operand> makeOperands(uint64_t seed, int fewest, int most)
{
    std::mt19937_64 rng(seed);
    std::vector<Operand> out;
    for (size_t i = 0; i < OperandCount; ++i) {
        Operand op{};
        const int digits = fewest + static_cast<int>(rng() % static_cast<uint64_t>(most - fewest + 1));
        std::string coefficient(1, static_cast<char>('1' + rng() % 9));
        for (int k = 1; k < digits; ++k)
            coefficient.push_back(static_cast<char>('0' + rng() % 10));
        int fraction = static_cast<int>(rng() % static_cast<uint64_t>(digits + 1));
        // A dec_t holds digit pairs aligned on the point: 32 digits fit only with an even split.
        if ((digits - fraction + 1) / 2 + (fraction + 1) / 2 > DECSIZE)
            --fraction;
        op.exponent = -fraction;
        op.negative = (rng() & 1) != 0;
        for (char c : coefficient)
            op.coefficient = op.coefficient * 10 + static_cast<unsigned>(c - '0');
        std::string text = op.negative ? "-" : "";
        text += coefficient.substr(0, coefficient.size() - static_cast<size_t>(fraction));
        if (fraction == static_cast<int>(coefficient.size()))
            text += "0";
        if (fraction > 0) {
            text += '.';
            text += coefficient.substr(coefficient.size() - static_cast<size_t>(fraction));
        }
        op.text = text;
        out.push_back(op);
    }
    return out;
}

// The operand sets: index 0 holds the mixed set of 10 to 30 digits, index n (1..32) operands of n digits.
constexpr int MixedSet = 0;

const std::vector<Operand> &operands(int set, int which)
{
    static const auto sets = [] {
        std::vector<std::vector<Operand>> all;
        for (int n = MixedSet; n <= LongestOperand; ++n)
            for (int side = 0; side < 2; ++side)
                all.push_back(n == MixedSet ? makeOperands(1 + static_cast<uint64_t>(side), 10, 30)
                                            : makeOperands(static_cast<uint64_t>(n * 2 + side + 100), n, n));
        return all;
    }();
    return sets[static_cast<size_t>(set * 2 + which)];
}

const std::vector<Operand> &operandsA(int set = MixedSet) { return operands(set, 0); }

// The value of d as coefficient x 10^exponent with the coefficient's trailing zeros dropped.
void decParts(const dec_t &d, unsigned __int128 *coefficient, int *exponent, bool *negative)
{
    unsigned __int128 c = 0;
    for (int i = 0; i < d.ndigits; ++i)
        c = c * 100 + d.digits[i];
    int e = 2 * (d.exponent - d.ndigits);
    while (c != 0 && c % 10 == 0) {
        c /= 10;
        ++e;
    }
    *coefficient = c;
    *exponent = e;
    *negative = d.sign == 0; // the sign field holds 1 for positive values
}

// Every operand converts, to its own value: a benchmark must not time failed conversions (an error
// return leaves a record without digits, whose arithmetic is much cheaper).
bool operandsConvert(const std::vector<Operand> &ops, std::vector<dec_t> *out)
{
    out->resize(ops.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        const Operand &op = ops[i];
        dec_t &d = (*out)[i];
        const int rc = deccvasc(op.text.c_str(), static_cast<int>(op.text.size()), &d);
        unsigned __int128 want = op.coefficient, got;
        int wantExponent = op.exponent, gotExponent;
        bool negative;
        while (want % 10 == 0) {
            want /= 10;
            ++wantExponent;
        }
        decParts(d, &got, &gotExponent, &negative);
        if (rc != 0 || got != want || gotExponent != wantExponent || negative != op.negative) {
            std::fprintf(stderr, "deccvasc(\"%s\") returned %d and not its value%s\n", op.text.c_str(), rc,
                         rc == -23101 ? " (no client locale: set RIRAVAROVIR to a tree with the locale files)" : "");
            return false;
        }
    }
    return true;
}

// The converted operands of a set, filled by convertAll before any benchmark runs.
std::vector<dec_t> &decOperands(int set, int which)
{
    static std::vector<std::vector<dec_t>> sets((LongestOperand + 1) * 2);
    return sets[static_cast<size_t>(set * 2 + which)];
}

bool convertAll()
{
    for (int set = MixedSet; set <= LongestOperand; ++set)
        for (int which = 0; which < 2; ++which)
            if (!operandsConvert(operands(set, which), &decOperands(set, which)))
                return false;
    return true;
}

const std::vector<dec_t> &decA(int set = MixedSet) { return decOperands(set, 0); }
const std::vector<dec_t> &decB(int set = MixedSet) { return decOperands(set, 1); }

template <typename Op>
void runDec(benchmark::State &state, Op op, int set)
{
    const auto &a = decA(set);
    const auto &b = decB(set);
    dec_t r;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(&a[i], &b[i], &r));
        benchmark::ClobberMemory();
        i = (i + 1) % OperandCount;
    }
}

void Dec_Add(benchmark::State &state) { runDec(state, decadd, MixedSet); }
void Dec_Multiply(benchmark::State &state) { runDec(state, decmul, MixedSet); }
void Dec_Divide(benchmark::State &state) { runDec(state, decdiv, MixedSet); }

// The same on operands of state.range(0) digits each.
void Dec_AddDigits(benchmark::State &state) { runDec(state, decadd, static_cast<int>(state.range(0))); }
void Dec_MultiplyDigits(benchmark::State &state) { runDec(state, decmul, static_cast<int>(state.range(0))); }
void Dec_DivideDigits(benchmark::State &state) { runDec(state, decdiv, static_cast<int>(state.range(0))); }

void Dec_Compare(benchmark::State &state)
{
    const auto &a = decA();
    const auto &b = decB();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(deccmp(&a[i], &b[i]));
        i = (i + 1) % OperandCount;
    }
}

void Dec_ToText(benchmark::State &state)
{
    const auto &a = decA();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dectoasc(&a[i], buf, sizeof buf, -1));
        benchmark::ClobberMemory();
        i = (i + 1) % OperandCount;
    }
}

void Dec_FromText(benchmark::State &state)
{
    const auto &ops = operandsA();
    dec_t d;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(deccvasc(ops[i].text.c_str(), static_cast<int>(ops[i].text.size()), &d));
        benchmark::ClobberMemory();
        i = (i + 1) % OperandCount;
    }
}

// The per-length runs are short: 32 lengths of six programs each.
constexpr double LengthMinTime = 0.05;

BENCHMARK(Dec_Add);
BENCHMARK(Dec_Multiply);
BENCHMARK(Dec_Divide);
BENCHMARK(Dec_Compare);
BENCHMARK(Dec_ToText);
BENCHMARK(Dec_FromText);

#if TSN_HAVE_DECIMAL128
using std::decimal::decimal128;

constexpr int Bid128Bias = 6176;

// The BID128 bits of coefficient x 10^exponent (coefficient below 10^34).
decimal128 fromParts(unsigned __int128 coefficient, int exponent, bool negative)
{
    unsigned __int128 bits = coefficient;
    bits |= static_cast<unsigned __int128>(exponent + Bid128Bias) << 113;
    if (negative)
        bits |= static_cast<unsigned __int128>(1) << 127;
    static_assert(sizeof(decimal128) == sizeof bits, "decimal128 holds just its 16-byte value");
    decimal128 value;
    std::memcpy(static_cast<void *>(&value), &bits, sizeof bits);
    return value;
}

// Plain digits with a point from a decimal128 whose coefficient uses the ordinary form.
int toText(decimal128 value, char *out)
{
    unsigned __int128 bits;
    std::memcpy(&bits, static_cast<const void *>(&value), sizeof bits);
    const bool negative = (bits >> 127) != 0;
    const int exponent = static_cast<int>((bits >> 113) & 0x3FFF) - Bid128Bias;
    unsigned __int128 coefficient = bits & ((static_cast<unsigned __int128>(1) << 113) - 1);
    char digits[40];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(coefficient % 10));
        coefficient /= 10;
    } while (coefficient != 0);
    int len = 0;
    if (negative)
        out[len++] = '-';
    const int integerDigits = n + exponent;
    if (integerDigits <= 0) {
        out[len++] = '0';
        out[len++] = '.';
        for (int k = 0; k < -integerDigits; ++k)
            out[len++] = '0';
        while (n > 0)
            out[len++] = digits[--n];
    } else {
        for (int k = 0; k < integerDigits; ++k)
            out[len++] = n > 0 ? digits[--n] : '0';
        if (n > 0) {
            out[len++] = '.';
            while (n > 0)
                out[len++] = digits[--n];
        }
    }
    out[len] = '\0';
    return len;
}

decimal128 fromText(const char *text, size_t len)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < len && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    unsigned __int128 coefficient = 0;
    int exponent = 0;
    bool point = false;
    for (; pos < len; ++pos) {
        if (text[pos] == '.') {
            point = true;
            continue;
        }
        coefficient = coefficient * 10 + static_cast<unsigned>(text[pos] - '0');
        if (point)
            --exponent;
    }
    return fromParts(coefficient, exponent, negative);
}

std::vector<decimal128> toD128(const std::vector<Operand> &ops)
{
    std::vector<decimal128> out;
    for (const Operand &op : ops)
        out.push_back(fromParts(op.coefficient, op.exponent, op.negative));
    return out;
}

const std::vector<decimal128> &d128Operands(int set, int which)
{
    static const auto sets = [] {
        std::vector<std::vector<decimal128>> all;
        for (int n = MixedSet; n <= LongestOperand; ++n)
            for (int side = 0; side < 2; ++side)
                all.push_back(toD128(operands(n, side)));
        return all;
    }();
    return sets[static_cast<size_t>(set * 2 + which)];
}

const std::vector<decimal128> &d128A(int set = MixedSet) { return d128Operands(set, 0); }
const std::vector<decimal128> &d128B(int set = MixedSet) { return d128Operands(set, 1); }

template <typename Op>
void runD128(benchmark::State &state, Op op, int set = MixedSet)
{
    const auto &a = d128A(set);
    const auto &b = d128B(set);
    size_t i = 0;
    for (auto _ : state) {
        decimal128 r = op(a[i], b[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % OperandCount;
    }
}

void D128_Add(benchmark::State &state) { runD128(state, [](decimal128 x, decimal128 y) { return x + y; }); }
void D128_Multiply(benchmark::State &state) { runD128(state, [](decimal128 x, decimal128 y) { return x * y; }); }
void D128_Divide(benchmark::State &state) { runD128(state, [](decimal128 x, decimal128 y) { return x / y; }); }

int lengthOf(const benchmark::State &state) { return static_cast<int>(state.range(0)); }
void D128_AddDigits(benchmark::State &state)
{
    runD128(state, [](decimal128 x, decimal128 y) { return x + y; }, lengthOf(state));
}
void D128_MultiplyDigits(benchmark::State &state)
{
    runD128(state, [](decimal128 x, decimal128 y) { return x * y; }, lengthOf(state));
}
void D128_DivideDigits(benchmark::State &state)
{
    runD128(state, [](decimal128 x, decimal128 y) { return x / y; }, lengthOf(state));
}

void D128_Compare(benchmark::State &state)
{
    const auto &a = d128A();
    const auto &b = d128B();
    size_t i = 0;
    for (auto _ : state) {
        const int c = a[i] < b[i] ? -1 : (a[i] == b[i] ? 0 : 1);
        benchmark::DoNotOptimize(c);
        i = (i + 1) % OperandCount;
    }
}

void D128_ToText(benchmark::State &state)
{
    const auto &a = d128A();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toText(a[i], buf));
        benchmark::ClobberMemory();
        i = (i + 1) % OperandCount;
    }
}

void D128_FromText(benchmark::State &state)
{
    const auto &ops = operandsA();
    size_t i = 0;
    for (auto _ : state) {
        decimal128 d = fromText(ops[i].text.c_str(), ops[i].text.size());
        benchmark::DoNotOptimize(d);
        i = (i + 1) % OperandCount;
    }
}

// Digit pairs "00" to "99" for writing two digits at a time.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of value, right-aligned to end; the count written (at least one when pad is 0,
// exactly pad when pad is given).
int writeDigits(uint64_t value, char *end, int pad)
{
    char *p = end;
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (value >= 10) {
        const unsigned pair = static_cast<unsigned>(value) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    } else if (value > 0 || pad == 0) {
        *--p = static_cast<char>('0' + value);
    }
    while (end - p < pad)
        *--p = '0';
    return static_cast<int>(end - p);
}

constexpr uint64_t kTenTo19 = 10000000000000000000ULL;

// The same text as toText, by the tuned codec.
int toTextTuned(decimal128 value, char *out)
{
    unsigned __int128 bits;
    std::memcpy(&bits, static_cast<const void *>(&value), sizeof bits);
    const bool negative = (bits >> 127) != 0;
    const int exponent = static_cast<int>((bits >> 113) & 0x3FFF) - Bid128Bias;
    const unsigned __int128 coefficient = bits & ((static_cast<unsigned __int128>(1) << 113) - 1);
    char digits[40];
    char *const end = digits + sizeof digits;
    const uint64_t high = static_cast<uint64_t>(coefficient / kTenTo19);
    const uint64_t low = static_cast<uint64_t>(coefficient - static_cast<unsigned __int128>(high) * kTenTo19);
    int n = high != 0 ? writeDigits(low, end, 19) : writeDigits(low, end, 0);
    if (high != 0)
        n += writeDigits(high, end - n, 0);
    const char *first = end - n;
    int len = 0;
    if (negative)
        out[len++] = '-';
    const int integerDigits = n + exponent;
    if (integerDigits <= 0) {
        out[len++] = '0';
        out[len++] = '.';
        std::memset(out + len, '0', static_cast<size_t>(-integerDigits));
        len += -integerDigits;
        std::memcpy(out + len, first, static_cast<size_t>(n));
        len += n;
    } else if (integerDigits >= n) {
        std::memcpy(out + len, first, static_cast<size_t>(n));
        len += n;
        std::memset(out + len, '0', static_cast<size_t>(integerDigits - n));
        len += integerDigits - n;
    } else {
        std::memcpy(out + len, first, static_cast<size_t>(integerDigits));
        len += integerDigits;
        out[len++] = '.';
        std::memcpy(out + len, first + integerDigits, static_cast<size_t>(n - integerDigits));
        len += n - integerDigits;
    }
    out[len] = '\0';
    return len;
}

// The same value as fromText, by the tuned codec: digits gathered in 64-bit pieces of up to 19.
decimal128 fromTextTuned(const char *text, size_t len)
{
    static constexpr uint64_t kPowers[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                             10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                             100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                             100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                             100000000000000000ULL, 1000000000000000000ULL, kTenTo19};
    size_t pos = 0;
    const bool negative = len > 0 && text[0] == '-';
    pos += negative ? 1 : 0;
    unsigned __int128 coefficient = 0;
    uint64_t piece = 0;
    int pieceDigits = 0;
    int exponent = 0;
    bool point = false;
    for (; pos < len; ++pos) {
        const unsigned digit = static_cast<unsigned>(text[pos] - '0');
        if (digit > 9) {
            point = true;
            continue;
        }
        piece = piece * 10 + digit;
        exponent -= point ? 1 : 0;
        if (++pieceDigits == 19) {
            coefficient = coefficient * kTenTo19 + piece;
            piece = 0;
            pieceDigits = 0;
        }
    }
    coefficient = coefficient * kPowers[pieceDigits] + piece;
    return fromParts(coefficient, exponent, negative);
}

BENCHMARK(D128_Add);
BENCHMARK(D128_Multiply);
BENCHMARK(D128_Divide);
BENCHMARK(D128_Compare);
BENCHMARK(D128_ToText);
BENCHMARK(D128_FromText);

void D128_CompareOneCall(benchmark::State &state)
{
    const auto &a = d128A();
    const auto &b = d128B();
    size_t i = 0;
    for (auto _ : state) {
        const bool less = a[i] < b[i];
        benchmark::DoNotOptimize(less);
        i = (i + 1) % OperandCount;
    }
}

void D128_ToTextTuned(benchmark::State &state)
{
    const auto &a = d128A();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toTextTuned(a[i], buf));
        benchmark::ClobberMemory();
        i = (i + 1) % OperandCount;
    }
}

void D128_FromTextTuned(benchmark::State &state)
{
    const auto &ops = operandsA();
    size_t i = 0;
    for (auto _ : state) {
        decimal128 d = fromTextTuned(ops[i].text.c_str(), ops[i].text.size());
        benchmark::DoNotOptimize(d);
        i = (i + 1) % OperandCount;
    }
}

// The tuned codec gives the plain codec's text and value for every operand.
bool tunedCodecAgrees()
{
    for (const Operand &op : operandsA()) {
        const decimal128 value = fromParts(op.coefficient, op.exponent, op.negative);
        char plain[64];
        char tuned[64];
        toText(value, plain);
        toTextTuned(value, tuned);
        const decimal128 read = fromTextTuned(op.text.c_str(), op.text.size());
        if (std::strcmp(plain, tuned) != 0 || std::memcmp(&read, &value, sizeof value) != 0)
            return false;
    }
    return true;
}

BENCHMARK(D128_CompareOneCall);
BENCHMARK(D128_ToTextTuned);
BENCHMARK(D128_FromTextTuned);
#endif

// One pass over a length's operands on one side, the unit that callgrind counts: out of line, so that
// its calls are what the child's counts are dumped before.
[[gnu::noinline]] void countedPass(void (*pass)(int), int set)
{
    pass(set);
    benchmark::ClobberMemory();
}

template <int (*Op)(const dec_t *, const dec_t *, dec_t *)>
void decPass(int set)
{
    const auto &a = decA(set);
    const auto &b = decB(set);
    dec_t r;
    for (size_t i = 0; i < OperandCount; ++i) {
        benchmark::DoNotOptimize(Op(&a[i], &b[i], &r));
        benchmark::ClobberMemory();
    }
}

#if TSN_HAVE_DECIMAL128
template <class Op>
void d128Pass(int set)
{
    const auto &a = d128A(set);
    const auto &b = d128B(set);
    for (size_t i = 0; i < OperandCount; ++i) {
        decimal128 r = Op{}(a[i], b[i]);
        benchmark::DoNotOptimize(r);
    }
}
#endif

struct CountedOperation {
    const char *name;
    void (*ours)(int);
#if TSN_HAVE_DECIMAL128
    void (*theirs)(int);
#endif
};

const CountedOperation CountedOperations[] = {
#if TSN_HAVE_DECIMAL128
    {"Add", decPass<decadd>, d128Pass<std::plus<>>},
    {"Multiply", decPass<decmul>, d128Pass<std::multiplies<>>},
    {"Divide", decPass<decdiv>, d128Pass<std::divides<>>},
#else
    {"Add", decPass<decadd>},
    {"Multiply", decPass<decmul>},
    {"Divide", decPass<decdiv>},
#endif
};

void noPass(int) {}

// The child's work: every pass in the order instructionsPerOperation reads their counts, and an empty
// one that closes the count of the last; every pass runs once before, uncounted, so that no count holds
// a first call's binding of a library function.
void runCountedPasses()
{
    for (const CountedOperation &op : CountedOperations) {
        op.ours(1);
#if TSN_HAVE_DECIMAL128
        op.theirs(1);
#endif
    }
    for (const CountedOperation &op : CountedOperations)
        for (int n = 1; n <= LongestOperand; ++n) {
            countedPass(op.ours, n);
#if TSN_HAVE_DECIMAL128
            countedPass(op.theirs, n);
#endif
        }
    countedPass(noPass, 0);
}

// The instructions of one operation per length-run name (as the ratio reporter keys them), from a child
// run of the passes under callgrind; empty when it could not run.
std::map<std::string, double> instructionsPerOperation(const char *self)
{
    const std::vector<double> counts = tsnbench::instructionsOfCalls(self, {"--count-passes"}, "*countedPass*");
    std::map<std::string, double> out;
    size_t next = 0;
    for (const CountedOperation &op : CountedOperations)
        for (int n = 1; n <= LongestOperand; ++n) {
            const std::string suffix = std::string(op.name) + "Digits/" + std::to_string(n);
            for (const char *side : {"Dec_", TSN_HAVE_DECIMAL128 ? "D128_" : nullptr}) {
                if (side == nullptr)
                    continue;
                if (next >= counts.size())
                    return {};
                out[side + suffix] = counts[next++] / OperandCount;
            }
        }
    return out;
}

// The per-length runs, each length's dec_t run right before its decimal128 run: a change in the
// machine's load between two runs then lands in few ratios, and on both sides of each.
void registerLengthRuns()
{
    using Run = void (*)(benchmark::State &);
    struct Operation {
        const char *name;
        Run ours;
#if TSN_HAVE_DECIMAL128
        Run theirs;
#endif
    };
    const Operation operations[] = {
#if TSN_HAVE_DECIMAL128
        {"Add", Dec_AddDigits, D128_AddDigits},
        {"Multiply", Dec_MultiplyDigits, D128_MultiplyDigits},
        {"Divide", Dec_DivideDigits, D128_DivideDigits},
#else
        {"Add", Dec_AddDigits},
        {"Multiply", Dec_MultiplyDigits},
        {"Divide", Dec_DivideDigits},
#endif
    };
    for (const Operation &op : operations)
        for (int n = 1; n <= LongestOperand; ++n) {
            benchmark::RegisterBenchmark((std::string("Dec_") + op.name + "Digits").c_str(), op.ours)
                ->Arg(n)
                ->MinTime(LengthMinTime);
#if TSN_HAVE_DECIMAL128
            benchmark::RegisterBenchmark((std::string("D128_") + op.name + "Digits").c_str(), op.theirs)
                ->Arg(n)
                ->MinTime(LengthMinTime);
#endif
        }
}

} // namespace

int main(int argc, char **argv)
{
    // The text conversions read the client locale: the build's staged tree unless RIRAVAROVIR names one.
    setenv("RIRAVAROVIR", TSN_BENCH_STAGE_DIR, 0);
    const bool countPasses = argc > 1 && std::strcmp(argv[argc - 1], "--count-passes") == 0;
    const bool countInstructions = argc > 1 && std::strcmp(argv[argc - 1], "--instructions") == 0;
    if (countPasses || countInstructions)
        --argc;
    benchmark::Initialize(&argc, argv);
    registerLengthRuns();
    if (!convertAll())
        return 1;
    if (countPasses) {
        runCountedPasses();
        return 0;
    }
#if TSN_HAVE_DECIMAL128
    if (!tunedCodecAgrees()) {
        std::fprintf(stderr, "the tuned decimal128 codec disagrees with the plain one\n");
        return 1;
    }
#endif
    tsnbench::RatioReporter reporter;
    if (countInstructions) {
        std::map<std::string, double> counts = instructionsPerOperation(argv[0]);
        if (counts.empty())
            std::fprintf(stderr, "the instructions could not be counted (is valgrind on the PATH?)\n");
        reporter.setInstructions(std::move(counts));
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("dec_t ns", "decimal128 ns",
                         {{"Add", "Dec_Add", "D128_Add"},
                          {"Multiply", "Dec_Multiply", "D128_Multiply"},
                          {"Divide", "Dec_Divide", "D128_Divide"},
                          {"Compare / one call", "Dec_Compare", "D128_CompareOneCall"},
                          {"ToText / tuned", "Dec_ToText", "D128_ToTextTuned"},
                          {"FromText / tuned", "Dec_FromText", "D128_FromTextTuned"},
                          {"Compare / three-way", "Dec_Compare", "D128_Compare"},
                          {"ToText / plain", "Dec_ToText", "D128_ToText"},
                          {"FromText / plain", "Dec_FromText", "D128_FromText"}});
    // Per operand length: both operands of n digits.
    std::vector<std::string> labels;
    labels.reserve(3 * LongestOperand);
    std::vector<tsnbench::RatioPair> byLength;
    for (const char *operation : {"Add", "Multiply", "Divide"})
        for (int n = 1; n <= LongestOperand; ++n) {
            const std::string suffix = "Digits/" + std::to_string(n);
            labels.push_back(std::string(operation) + " " + std::to_string(n) + " digits");
            byLength.push_back({labels.back().c_str(), std::string("Dec_") + operation + suffix,
                                std::string("D128_") + operation + suffix});
        }
    reporter.printRatios("dec_t ns", "decimal128 ns", byLength);
    benchmark::Shutdown();
    return 0;
}
