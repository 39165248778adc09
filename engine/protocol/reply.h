/*
 * The reply items the engine writes, in the forms the client's readers take: error, done, insert done,
 * end of transmission, the statement description (DESCRIBE with extended column items), and rows (TUPLE)
 * whose fields are the stored forms of the columns' declared types.
 */
#ifndef TSN_ENGINE_REPLY_H
#define TSN_ENGINE_REPLY_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/protocol_codes.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/sqlcore.h"

namespace tsn::engine::reply {

// ERR: the error number, its ISAM code, the offset 0 and the error's message parameter.
void error(wire::Writer &out, const Status &status);
// PUTERR: the rows inserted before the error, then the fields of ERR.
void putError(wire::Writer &out, int64_t rows, const Status &status);
// DONE: the warning word, the rows processed, the row id and the serial value of the last insert.
void done(wire::Writer &out, uint16_t warnings = 0, int64_t rows = 0, int64_t rowid = 0, int64_t serial = 0);
// REASSOC: the server name, the database name, the connect request's kind and flags, the dbspace and
// the log path, each text in string form.
void reassociation(wire::Writer &out, const Reassociation &other);
// What a statement's run tells the client: INSERTDONE for a SERIAL8 value, or REASSOC for a database
// statement of another server; then DONE.
void executed(wire::Writer &out, const ExecResult &result);
void eot(wire::Writer &out);

// The bytes a column's field takes in a row; for LVARCHAR, whose fields vary, the most its field takes.
int32_t fieldSize(const ColumnType &type);
// The bytes of a row of columns.
int32_t rowSize(const std::vector<ColumnInfo> &columns);

// DESCRIBE of a statement: its type and id, and for a statement with rows its columns.
void describe(wire::Writer &out, const sqli::Capabilities &caps, int type, int id,
              const std::vector<ColumnInfo> &columns);

// The row image of values in the columns' stored forms (LVARCHAR: a flag byte, 0x1 for NULL, its 32-bit
// length and its bytes, so rows with it vary in length); an error for a value that does not fit its
// column's type. BYTE and TEXT values are not in the row: each goes to the end of blobs, and its
// descriptor in the row gives its length and its place in blobs (blobDescriptorPlace), for BLOBGET.
Status rowImage(const std::vector<ColumnInfo> &columns, const std::vector<Value> &values,
                const sqli::Capabilities &caps, std::string &row, std::vector<std::string> &blobs);
// The values of a row image the client built in the columns' stored forms (the rows of PUT); -408 for
// a row whose fields do not fill it exactly. A BYTE or TEXT value that is not NULL comes empty, its
// column's index in blobColumns (in column order): its bytes follow the PUT as BLOBDATA segments.
Status rowValues(const std::vector<ColumnInfo> &columns, std::string_view row, const sqli::Capabilities &caps,
                 std::vector<Value> &values, std::vector<size_t> &blobColumns);
// The place in blobs that a descriptor of rowImage names; -1 for a descriptor that names none.
int32_t blobDescriptorPlace(std::string_view descriptor);
// A BYTE or TEXT value as BLOBGET answers it: BLOBDATA segments of at most 1024 bytes, then one of none.
void blobSegments(wire::Writer &out, std::string_view value);
// TUPLE carrying a row image.
void tuple(wire::Writer &out, const sqli::Capabilities &caps, std::string_view row);

// The rows of one statement as TUPLE items, written into the reply where they go. The fields' places are
// worked out once for all the rows; a row of fields of fixed size is written without an image of it.
class RowWriter {
public:
    // columns and caps must outlive the writer.
    RowWriter(const std::vector<ColumnInfo> &columns, const sqli::Capabilities &caps);
    // Room in out for the TUPLE items of rows rows of fixed size, taken once for a batch (bounded, as
    // the count comes from the client's buffer size); nothing for rows that vary.
    void reserve(wire::Writer &out, int32_t rows) const;
    // TUPLE of the row's values, as tuple of its rowImage; on an error out is left as it was.
    Status tuple(wire::Writer &out, const std::vector<Value> &values, std::vector<std::string> &blobs);

private:
    // The fields written here without storeField, for the values of the kind they mostly hold.
    enum class Form : uint8_t { Word, Char, Decimal, Other };
    struct Field {
        int32_t offset; // the field's place in the row
        int32_t size;
        Form form;
    };

    bool writeField(const Field &field, const ColumnInfo &column, const Value &value, char *row,
                    std::vector<std::string> &blobs, Status &status) const;

    const std::vector<ColumnInfo> &columns_;
    const sqli::Capabilities &caps_;
    std::vector<Field> fields_; // when every field is of fixed size
    int32_t fixedSize_ = -1;    // the row's bytes, or -1 when a field varies in size
    std::string image_;         // the image of a row whose fields vary
};

} // namespace tsn::engine::reply

#endif // TSN_ENGINE_REPLY_H
