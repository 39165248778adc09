/*
 * Rows of a table with a column of every kind the demonstration database uses, made by a deterministic
 * generator, and the comparison of a row read back with the row that was generated.
 */
#ifndef TSN_TESTS_E2E_SUPPORT_COLUMN_ROWS_H
#define TSN_TESTS_E2E_SUPPORT_COLUMN_ROWS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datetime.h"
#include "decimal.h"

namespace e2e {

// The table: its statement, and the select list that reads it in column order.
extern const char *const kKindsTable;
extern const char *const kKindsColumns;
constexpr int kKindsColumnCount = 12;
constexpr int kCharLength = 12;
constexpr int kVarcharMax = 40;
// Qualifiers of the DATETIME and INTERVAL columns.
constexpr int16_t kStampQualifier = TU_DTENCODE(TU_YEAR, TU_F3);
constexpr int16_t kSpanQualifier = TU_IENCODE(3, TU_DAY, TU_MINUTE);

// One row; an empty optional is a NULL. c holds the text as inserted (without padding).
struct KindsRow {
    int32_t id = 0;
    std::optional<std::string> c;
    std::optional<int32_t> d;
    std::optional<dec_t> amount;
    std::optional<dec_t> price;
    std::optional<dtime_t> stamp;
    std::optional<intrvl_t> span;
    std::optional<int16_t> small;
    std::optional<int32_t> whole;
    std::optional<std::string> notes;
    std::optional<std::string> picture;
    std::optional<std::string> label;
};

// Which rows carry TEXT and BYTE values (the others hold NULL there).
enum class BlobFill { None, Some };

// The row with SERIAL number id (1 and up).
KindsRow generateRow(int32_t id, BlobFill blobs);

// What differs between the generated row and the row read back, one line per column; empty when equal.
// CHAR values read back are blank padded to the column's length.
std::string differences(const KindsRow &generated, const KindsRow &read);

// The bytes of a TEXT (printable, with line ends) or BYTE (every byte value) value of size bytes.
std::string blobBytes(bool text, size_t size, uint32_t seed);

} // namespace e2e

#endif // TSN_TESTS_E2E_SUPPORT_COLUMN_ROWS_H
