// Fuzz target for the engine's value texts: any bytes read as a decimal, a date, a DATETIME or an
// INTERVAL text in a qualifier chosen by the input, and as a value stored into a column of a chosen type,
// must be taken or refused with a conversion error; a text that is taken must read back the same from
// the text the engine writes for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/values/coltypes.h"
#include "engine/values/decimaltext.h"
#include "engine/values/timevalues.h"
#include "engine/values/valueconv.h"

namespace {

using namespace tsn::engine;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr int16_t kTypes[] = {sqlt::kChar,     sqlt::kSmallint, sqlt::kInteger, sqlt::kFloat,    sqlt::kSmallfloat,
                              sqlt::kDecimal,  sqlt::kSerial,   sqlt::kDate,    sqlt::kMoney,    sqlt::kDateTime,
                              sqlt::kByte,     sqlt::kText,     sqlt::kVarchar, sqlt::kInterval, sqlt::kNchar,
                              sqlt::kNvarchar, sqlt::kInt8,     sqlt::kSerial8, sqlt::kLvarchar, sqlt::kUdtFixed};

void decimalText(std::string_view text)
{
    const auto n = parseDecimal(text);
    if (!n)
        return;
    const std::string shown = formatDecimal(*n);
    const auto back = parseDecimal(shown);
    require(back.has_value() && compareDecimal(*n, *back) == 0);
    DecimalNumber rounded = *n;
    roundDecimal(rounded, 2);
    DecimalNumber fitted = *n;
    const bool fits = fitDecimal(fitted, 8, 2);
    // Padding the text as it stands, where it may be, gives the fitted value's text.
    std::string padded;
    if (padShortestText(text, 2, 6, padded))
        require(fits && padded == formatDecimal(fitted, 2));
    int64_t whole = 0;
    decimalToInt64(*n, whole);
    decimalToDouble(*n);
}

void dateText(std::string_view text)
{
    int32_t days = 0;
    if (parseDate(text, days) != 0)
        return;
    int32_t back = 0;
    require(parseDate(formatDate(days), back) == 0 && back == days);
}

void timeText(std::string_view text, int32_t word, bool interval)
{
    Qualifier q;
    if (!parseQualifierWord(word, interval, q))
        return;
    TimeFields fields;
    const int rc = interval ? parseTimeText(text, q, true, fields) : parseDateTimeLoose(text, q, fields);
    if (rc != 0)
        return;
    const std::string shown = formatTimeText(fields, q, interval);
    TimeFields back;
    require(parseTimeText(shown, q, interval, back) == 0);
    require(formatTimeText(back, q, interval) == shown);
    if (interval)
        intervalKey(fields);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int16_t code = kTypes[data[0] % std::size(kTypes)];
    const int32_t word = static_cast<int32_t>((data[1] << 8) | data[2]);
    const std::string text(reinterpret_cast<const char *>(data + 3), size - 3);

    decimalText(text);
    dateText(text);
    timeText(text, word, false);
    timeText(text, word, true);

    // The text as a bound input of a column of the chosen type.
    const ColumnType type = makeType(code, word);
    StoredValue stored;
    toStored(Value::ofText(text), type, stored);
    toStored(Value::ofDecimal(text), type, stored);
    toStored(Value::ofDateTime(text, word), type, stored);
    toStored(Value::ofInterval(text, word), type, stored);
    return 0;
}
