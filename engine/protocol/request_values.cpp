/*
 * Reading input values into the SQL core's values (see request_values.h).
 */
#include "engine/protocol/request_values.h"

#include "engine/session/errors.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/protocol/protocol_values.h"
#include "errnums.h"
#include "oslib/storedforms/byteorder.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

constexpr int16_t kTextWord = static_cast<int16_t>(0x8000); // a value record sent as text
constexpr size_t kBlobDescriptorSize = 56;
constexpr int kNetworkFloat = 1;

// How the data of a present value is laid out, by its SQL type.
enum class DataForm { Text, Short, Long, Int8, Float, SmallFloat, Decimal, Blob, LongBytes, Unknown };

DataForm formOf(int type)
{
    switch (type) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
        return DataForm::Text;
    case SQLT_SMALLINT:
        return DataForm::Short;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
        return DataForm::Long;
    case SQLT_INT8:
    case SQLT_SERIAL8:
    case SQLT_REFSERIAL8:
        return DataForm::Int8;
    case SQLT_FLOAT:
        return DataForm::Float;
    case SQLT_SMALLFLOAT:
        return DataForm::SmallFloat;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return DataForm::Decimal;
    case SQLT_BYTE:
    case SQLT_TEXT:
        return DataForm::Blob;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_LVARCHAR:
    case SQLT_SENDRECV:
    case SQLT_BOOLEAN:
    case SQLT_IMPEXP:
    case SQLT_IMPEXPBIN:
    case SQLT_DBSENDRECV:
    case SQLT_SRVSENDRECV:
        return DataForm::LongBytes;
    default:
        return DataForm::Unknown;
    }
}

// The value of the data of a present value; out.error when the engine cannot take it.
std::string readData(wire::Reader &in, int type, int16_t precision, const sqli::Capabilities &caps, InputValue &out)
{
    const int floatFlag = sqli::networkFloats(caps) ? kNetworkFloat : 0;
    switch (formOf(type)) {
    case DataForm::Text: {
        std::string text(in.string());
        // A character column's stored form is NULL when its first byte is 0, so such a value would
        // come back as NULL: it is refused instead.
        if (!text.empty() && text[0] == '\0')
            out.error = errnum::kNulFirst;
        else
            out.value = Value::ofText(std::move(text));
        return {};
    }
    case DataForm::Short:
        out.value = Value::ofInteger(in.i16());
        return {};
    case DataForm::Long: {
        int32_t v = in.i32();
        out.value = type == SQLT_DATE ? Value::ofDate(v) : Value::ofInteger(v);
        return {};
    }
    case DataForm::Int8: {
        std::string_view stored = in.raw(INT8_STORED_SIZE);
        if (in.isShort())
            return {};
        tsn_int8_t v{};
        ldint8(reinterpret_cast<const unsigned char *>(stored.data()), &v);
        out.value = v.sign == 0 ? Value::null() : Value::ofInteger(int8Value(v));
        return {};
    }
    case DataForm::Float: {
        std::string_view bytes = in.raw(8);
        if (!in.isShort())
            out.value = Value::ofDouble(network_lddbl(bytes.data(), floatFlag));
        return {};
    }
    case DataForm::SmallFloat: {
        std::string_view bytes = in.raw(4);
        if (!in.isShort())
            out.value = Value::ofDouble(network_ldfloat(bytes.data(), floatFlag));
        return {};
    }
    case DataForm::Decimal: {
        dec_t d{};
        if (!in.decimal(d) || d.sign == -1) {
            out.value = Value::null();
            return {};
        }
        if (type == SQLT_DECIMAL || type == SQLT_MONEY) {
            out.value = Value::ofDecimal(decimalText(d));
            return {};
        }
        const bool interval = type == SQLT_INTERVAL;
        std::string text;
        if (!timeTextOf(d, precision, interval, text)) {
            out.error = errnum::kTimeField;
            return {};
        }
        out.value = interval ? Value::ofInterval(text, precision) : Value::ofDateTime(text, precision);
        return {};
    }
    case DataForm::Blob:
        in.raw(kBlobDescriptorSize);
        out.blob = true;
        out.value = type == SQLT_TEXT ? Value::ofText({}) : Value::ofBytes({});
        return {};
    case DataForm::LongBytes: {
        // A value record of a collection or row type writes a word of 0 before its value.
        const bool collection = type >= SQLT_SET && type <= SQLT_COLLECTION;
        if (collection)
            in.i16();
        int32_t n = in.i32();
        if (in.isShort())
            return {};
        if (n < 0 || n > kMaxLongValue)
            return "value length " + std::to_string(n) + " out of range";
        std::string bytes(in.padded(static_cast<size_t>(n)));
        if (type == SQLT_LVARCHAR)
            out.value = Value::ofText(std::move(bytes));
        else if (type == SQLT_BOOLEAN && bytes.size() == 1)
            out.value = Value::ofInteger(bytes[0] != 0 && bytes[0] != 'f' && bytes[0] != 'F' ? 1 : 0);
        else if (collection || type == SQLT_SENDRECV || type == SQLT_UDTFIXED) {
            // A collection or row value (a host variable's travels as send/receive): its stored form,
            // which the column it is bound for reads; a BLOB or CLOB handle likewise as its bytes.
            out.value = Value::ofBytes(std::move(bytes));
            out.value.qualifier = kCollectionStoredForm;
            out.handleOnly = type == SQLT_UDTFIXED;
        } else
            out.error = errnum::kUnsupportedHost;
        return {};
    }
    case DataForm::Unknown:
        break;
    }
    return "value of unknown type " + std::to_string(type);
}

} // namespace

int inputError(const InputValue &input, const ColumnType *target)
{
    if (input.error != 0)
        return input.error;
    if (input.handleOnly && (target == nullptr || !isHandleType(*target)))
        return errnum::kUnsupportedHost;
    return 0;
}

bool isBuiltinType(int16_t typeWord)
{
    const int type = typeWord & SQLT_TYPEMASK;
    return (type <= SQLT_SERIAL8 || type == SQLT_REFSERIAL8) && (typeWord & SQLT_DISTINCT) == 0;
}

std::string readInputValue(wire::Reader &in, const sqli::Capabilities &caps, InputValue &out)
{
    out = InputValue{};
    out.typeWord = in.i16();
    const bool asText = out.typeWord == kTextWord;
    const int type = asText ? SQLT_CHAR : out.typeWord & SQLT_TYPEMASK;
    if (!asText && sqli::extendedForms(caps) && !isBuiltinType(out.typeWord)) {
        in.string(); // owner name
        in.string(); // type name
    }
    int16_t indicator = in.i16();
    int16_t precision = in.i16();
    if (in.isShort())
        return {};
    if (indicator < 0) {
        if (formOf(type) == DataForm::Unknown)
            return "value of unknown type " + std::to_string(type);
        out.value = Value::null();
        return {};
    }
    return readData(in, type, precision, caps, out);
}

} // namespace tsn::engine
