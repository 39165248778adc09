// The driver's shortcuts give what its general paths give: text that both code sets keep as it is (ASCII
// in code sets whose conversions copy it) skips the conversions through UTF-8, a column's field whose
// reader stays within it is read where it lies instead of from a padded copy, and date and time
// parameters are written without the formatter.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datetime.h"
#include "odbc/handles/codeset.h"
#include "odbc/parameters/params.h"
#include "odbc/types/convert.h"
#include "sqltypes.h"
#include "zodado/conversion/glcv.h"

namespace {

namespace cs = odbc::codeset;

// The general path: the text through the locale library's conversion (none: the code sets are the same).
bool convertWhole(gl_cv_desc *cv, const std::string &text, std::string &out)
{
    if (cv == nullptr || text.empty()) {
        out = text;
        return true;
    }
    const int room = gl_cv_outbuflen(cv, static_cast<int>(text.size())) + 8;
    out.assign(static_cast<size_t>(room), '\0');
    char *in = const_cast<char *>(text.data());
    int inLeft = static_cast<int>(text.size());
    char *at = out.data();
    int outLeft = room;
    int substituted = 0;
    if (gl_cv_mconv(cv, nullptr, &in, &inLeft, &at, &outLeft, &substituted) != 0 || inLeft != 0)
        return false;
    out.resize(static_cast<size_t>(at - out.data()));
    return true;
}

// Texts of each kind: plain ASCII, ASCII with NUL and control bytes, ASCII with one byte above it, and
// any bytes at all.
std::vector<std::string> sampleTexts()
{
    std::mt19937 random(20261216);
    std::vector<std::string> texts = {"", "a", "name 42", std::string("\x01\x7f", 2), std::string(1, '\0')};
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int n = 0; n < 300; ++n) {
        std::string text(static_cast<size_t>(pick(0, 40)), ' ');
        const int kind = n % 4;
        for (char &c : text)
            c = static_cast<char>(kind == 0 ? pick(0x20, 0x7E) : kind == 1 ? pick(0, 0x7F) : kind == 2 ? pick(0x20, 0x7E)
                                                                                                       : pick(0, 0xFF));
        if (kind == 2 && !text.empty())
            text[static_cast<size_t>(pick(0, static_cast<int>(text.size()) - 1))] = static_cast<char>(pick(0x80, 0xFF));
        texts.push_back(text);
    }
    return texts;
}

struct LocalePair {
    const char *client;
    const char *db;
};

// Single-byte and multibyte code sets on either side, the same and different.
constexpr LocalePair kPairs[] = {
    {"en_US.8859-1", "en_US.8859-1"}, {"en_US.utf8", "en_US.8859-1"}, {"en_US.8859-1", "en_US.utf8"},
    {"en_US.utf8", "en_US.utf8"},     {"ja_JP.sjis", "ja_JP.utf8"},   {"ja_JP.ujis", "en_US.utf8"},
    {"ru_RU.8859-5", "en_US.8859-1"}, {"en_US.cp1252", "en_US.8859-1"},
};

TEST(TextShortcuts, TextBetweenCodeSetsIsWhatTheConversionsThroughUtf8Give)
{
    int opened = 0;
    for (const LocalePair &pair : kPairs) {
        const cs::CodeSets *sets = nullptr;
        if (cs::codeSetsFor(pair.client, pair.db, &sets) != 0)
            continue;
        ++opened;
        for (const std::string &text : sampleTexts()) {
            SCOPED_TRACE(std::string(pair.client) + " / " + pair.db + ": " + ::testing::PrintToString(text));
            std::string utf8, expected, got;
            std::wstring strict;
            // Client text into the database code set: its UTF-8 must be whole characters.
            const bool clientOk = convertWhole(sets->client_to_utf8, text, utf8) &&
                                  cs::fromApp(1, utf8.data(), static_cast<long>(utf8.size()), strict) == 0 &&
                                  convertWhole(sets->utf8_to_db, utf8, expected);
            EXPECT_EQ(cs::clientToDatabase(*sets, text, got) == 0, clientOk);
            if (clientOk) {
                EXPECT_EQ(got, expected);
            }
            // Database text as driver text, and that text into the client code set.
            std::wstring driver;
            const bool dbOk = convertWhole(sets->db_to_utf8, text, utf8) &&
                              cs::fromApp(1, utf8.data(), static_cast<long>(utf8.size()), strict) == 0;
            EXPECT_EQ(cs::fromDatabase(*sets, text, driver) == 0, dbOk);
            if (!dbOk)
                continue;
            EXPECT_EQ(driver, strict);
            const bool toClientOk = convertWhole(sets->utf8_to_client, utf8, expected);
            EXPECT_EQ(cs::toClient(*sets, driver, got) == 0, toClientOk);
            if (toClientOk) {
                EXPECT_EQ(got, expected);
            }
            // Text said to need no conversion from the database to the client needs none.
            if (cs::databaseTextIsClientText(*sets, text)) {
                EXPECT_TRUE(toClientOk);
                EXPECT_EQ(expected, text);
            }
        }
    }
    EXPECT_GE(opened, 4);
}

struct FieldCase {
    int16_t type;
    int32_t length_word;
};

// Every type the value reader reads in place, with measures that fit their fields and measures a server
// could send that do not, beside types that are always read from a copy.
constexpr FieldCase kFields[] = {
    {SQLT_CHAR, 1},        {SQLT_CHAR, 20},       {SQLT_NCHAR, 7},       {SQLT_VARCHAR, 20},
    {SQLT_NVARCHAR, 3},    {SQLT_SMALLINT, 2},    {SQLT_SMALLINT, 1},    {SQLT_INTEGER, 4},
    {SQLT_INTEGER, 2},     {SQLT_SERIAL, 4},      {SQLT_DATE, 4},        {SQLT_DATE, 1},
    {SQLT_INT8, 10},       {SQLT_INT8, 4},        {SQLT_SERIAL8, 10},    {SQLT_DECIMAL, 0x0A02},
    {SQLT_DECIMAL, 0x20FF}, {SQLT_DECIMAL, 0},    {SQLT_MONEY, 0x1002},  {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3)},
    {SQLT_INTERVAL, TU_IENCODE(5, TU_DAY, TU_SECOND)},       {SQLT_FLOAT, 8},       {SQLT_SMALLFLOAT, 4},  {SQLT_LVARCHAR, 0},
    {SQLT_BOOLEAN, 1},
};

// The value a column's field gave, without the pointers into the buffer it was read from.
std::string valueBytes(const odbc::ColumnValue &v)
{
    const val_t &x = v.value;
    std::string out = std::to_string(v.null) + "|" + std::string(v.bytes) + "|";
    auto add = [&out](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
    switch (v.type) {
    case SQLT_SMALLINT: case SQLT_INTEGER: case SQLT_SERIAL: case SQLT_DATE: add(&x.v_int, sizeof x.v_int); break;
    case SQLT_INT8: case SQLT_SERIAL8: add(&x.v_int8, sizeof x.v_int8); break;
    case SQLT_DECIMAL: case SQLT_MONEY: case SQLT_DATETIME: case SQLT_INTERVAL: add(&x.v_dec, sizeof x.v_dec); break;
    case SQLT_FLOAT: add(&x.v_double, sizeof x.v_double); break;
    case SQLT_SMALLFLOAT: add(&x.v_float, sizeof x.v_float); break;
    default: break;
    }
    return out;
}

// A field is read within its bytes (the sanitizers see a read past the exact allocation) and gives what
// the same bytes with zeros behind them give, as a reader of a padded copy saw them.
TEST(TextShortcuts, AColumnFieldIsReadWithinItsBytes)
{
    std::mt19937 random(7);
    for (const FieldCase &field : kFields) {
        for (size_t size = 0; size <= 24; ++size) {
            for (int round = 0; round < 4; ++round) {
                std::vector<unsigned char> bytes(size);
                for (unsigned char &b : bytes)
                    b = static_cast<unsigned char>(round == 0 ? 0 : std::uniform_int_distribution<int>(0, 255)(random));
                if (round == 1 && size > 0)
                    bytes[0] = static_cast<unsigned char>(size - 1);  // a length byte that fits
                const auto exact = std::make_unique<unsigned char[]>(size);
                if (size > 0)
                    std::memcpy(exact.get(), bytes.data(), size);
                std::vector<unsigned char> padded(bytes);
                padded.resize(size + 64, 0);
                SCOPED_TRACE("type " + std::to_string(field.type) + " length " + std::to_string(field.length_word) +
                             " size " + std::to_string(size) + " round " + std::to_string(round));
                odbc::ColumnValue inPlace, fromPadded;
                std::string scratchA, scratchB;
                const bool readA = odbc::readField(exact.get(), size, field.type, field.length_word, false, inPlace, scratchA);
                const bool readB =
                    odbc::readField(padded.data(), size, field.type, field.length_word, false, fromPadded, scratchB);
                ASSERT_EQ(readA, readB);
                if (readA) {
                    EXPECT_EQ(valueBytes(inPlace), valueBytes(fromPadded));
                }
            }
        }
    }
}

// What the formatter writes for a date, a time and a timestamp of the parameter's SQL type.
std::string formatted(const SQL_TIMESTAMP_STRUCT &ts, int16_t sqlType)
{
    char buffer[128];
    if (sqlType == SQL_TYPE_DATE) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", ts.year, ts.month, ts.day);
    } else if (sqlType == SQL_TYPE_TIME) {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", ts.hour, ts.minute, ts.second);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, ts.second);
        std::string text = buffer;
        if (ts.fraction != 0) {
            std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(ts.fraction % 1000000000u));
            std::string fraction = buffer;
            while (fraction.back() == '0')
                fraction.pop_back();
            text += fraction;
        }
        return text;
    }
    return buffer;
}

// Date, time and timestamp parameters are written as the formatter writes them, for the usual fields and
// for fields beyond their widths (a negative or five-digit year, a month of 100).
TEST(TextShortcuts, DateAndTimeParametersAreTheFormattersText)
{
    std::mt19937 random(99);
    auto any = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<SQL_TIMESTAMP_STRUCT> stamps = {
        {2024, 2, 29, 23, 59, 59, 0}, {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 0, 0, 0, 500000000},
        {0, 0, 0, 0, 0, 0, 1},        {-1, 1, 1, 1, 1, 1, 0},        {10000, 100, 100, 100, 100, 100, 0},
        {-32768, 65535, 65535, 65535, 65535, 65535, 4294967295u}, {99, 9, 9, 9, 9, 9, 120000000},
    };
    for (int n = 0; n < 500; ++n)
        stamps.push_back({static_cast<SQLSMALLINT>(any(-32768, 32767)), static_cast<SQLUSMALLINT>(any(0, 130)),
                          static_cast<SQLUSMALLINT>(any(0, 130)), static_cast<SQLUSMALLINT>(any(0, 130)),
                          static_cast<SQLUSMALLINT>(any(0, 130)), static_cast<SQLUSMALLINT>(any(0, 130)),
                          static_cast<SQLUINTEGER>(any(0, 1999999999))});
    for (const SQL_TIMESTAMP_STRUCT &ts : stamps) {
        SCOPED_TRACE(formatted(ts, SQL_TYPE_TIMESTAMP));
        const SQL_DATE_STRUCT date{ts.year, ts.month, ts.day};
        const SQL_TIME_STRUCT time{ts.hour, ts.minute, ts.second};
        const struct {
            int16_t c_type;
            const void *data;
            int16_t sql_type;
            int16_t format;
        } cases[] = {
            {SQL_C_TYPE_DATE, &date, SQL_TYPE_DATE, SQL_TYPE_DATE},
            {SQL_C_TYPE_TIME, &time, SQL_TYPE_TIME, SQL_TYPE_TIME},
            {SQL_C_TYPE_TIMESTAMP, &ts, SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP},
            {SQL_C_TYPE_TIMESTAMP, &ts, SQL_TYPE_DATE, SQL_TYPE_DATE},
            {SQL_C_TYPE_TIMESTAMP, &ts, SQL_TYPE_TIME, SQL_TYPE_TIME},
            {SQL_C_TYPE_TIMESTAMP, &ts, SQL_VARCHAR, SQL_TYPE_TIMESTAMP},
        };
        for (const auto &c : cases) {
            std::string text = "left over";
            ASSERT_EQ(odbc::textOfCValue({c.c_type, c.data, 0, c.sql_type}, text), 0);
            EXPECT_EQ(text, formatted(ts, c.format)) << c.c_type << " as " << c.sql_type;
        }
    }
}

}  // namespace
