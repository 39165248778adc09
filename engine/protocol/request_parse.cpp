/*
 * The request parser: the layout of every item a client sends, read item by item until the end of
 * transmission (see request.h). Input values are decoded by request_values.cpp.
 */
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/request.h"
#include "engine/protocol/request_values.h"

namespace tsn::engine {
namespace {

using wire::Reader;

// How the fields of an item are laid out.
enum class Layout {
    Bare,        // the code alone
    Word,        // one int16
    Text,        // the string form
    Command,     // int16 values, uint16 length, text, pad
    Prepare,     // int16 markers, string
    Values,      // int16 count, count values
    UExecute,    // int16 count, int16 values, values
    Fetch,       // size, [fetch-array size]
    SFetch,      // int16 kind, int32 position, size
    DbOpen,      // string, int16 mode
    Put,         // row length, row count, rows
    BlobGet,     // 56-byte descriptor
    BlobData,    // uint16 length, bytes, pad
    Count16,     // uint16 count
    Long,        // int32
    UList,       // int16 count, strings, int16 0
    RetType,     // int16 flag, int16 count, items
    Info,        // int16 kind, then by kind
    Protocols,   // uint16 length, bytes, pad
    PamResponse, // int16 length, bytes, pad
    Exit,        // the code alone; the request ends here
    XaText,      // string, int32 rmid, int32 flags
    XaXid,       // int32 format id, int32 gtrid length, int32 bqual length, 128 bytes, int32 rmid, int32 flags
    XaCount,     // int32 count, int32 rmid, int32 flags
    GetRoutine,  // string, uint16 description wanted
    ExFpRoutine, // int32 routine id, uint16 argument count, uint16 description passed
    FParam,      // 10-byte INT8 handle, int32 handle word, handle byte
    LargeObject, // int16 operation, int32 descriptor, int32 flags, int32 high and low halves of a 64-bit
                 // number, int32 length, bytes, pad
};

struct ItemLayout {
    int16_t code;
    Layout layout;
};

constexpr ItemLayout kLayouts[] = {
    {sqli::kCommand, Layout::Command},
    {sqli::kPrepare, Layout::Prepare},
    {sqli::kCurName, Layout::Text},
    {sqli::kId, Layout::Word},
    {sqli::kBind, Layout::Values},
    {sqli::kOpen, Layout::Bare},
    {sqli::kExecute, Layout::Bare},
    {sqli::kFetch, Layout::Fetch},
    {sqli::kClose, Layout::Bare},
    {sqli::kRelease, Layout::Bare},
    {sqli::kSelect, Layout::Bare},
    {sqli::kPut, Layout::Put},
    {sqli::kCommit, Layout::Bare},
    {sqli::kRollback, Layout::Word},
    {sqli::kNDescribe, Layout::Bare},
    {sqli::kSFetch, Layout::SFetch},
    {sqli::kScroll, Layout::Bare},
    {sqli::kDbList, Layout::Bare},
    {sqli::kUList, Layout::UList},
    {sqli::kUExecute, Layout::UExecute},
    {sqli::kBeginWork, Layout::Bare},
    {sqli::kDbOpen, Layout::DbOpen},
    {sqli::kDbClose, Layout::Bare},
    {sqli::kBlobGet, Layout::BlobGet},
    {sqli::kBlobData, Layout::BlobData},
    {sqli::kXferAbort, Layout::Bare},
    {sqli::kBlobSend, Layout::Count16},
    {sqli::kHold, Layout::Bare},
    {sqli::kWantDone, Layout::Bare},
    {sqli::kVersion, Layout::Bare},
    {sqli::kExit, Layout::Exit},
    {sqli::kExProc, Layout::Bare},
    {sqli::kInfo, Layout::Info},
    {sqli::kTxActive, Layout::Bare},
    {sqli::kReoptOpen, Layout::Bare},
    {sqli::kArrayBlobs, Layout::Count16},
    {sqli::kRetType, Layout::RetType},
    {sqli::kRelColl, Layout::Long},
    {sqli::kAutoFree, Layout::Bare},
    {sqli::kSerOwner, Layout::Bare},
    {sqli::kNDescId, Layout::Bare},
    {sqli::kBeginWorkNoReply, Layout::Bare},
    {sqli::kCiDesc, Layout::Bare},
    {sqli::kProtocols, Layout::Protocols},
    {sqli::kPamStart, Layout::Bare},
    {sqli::kPamResponse, Layout::PamResponse},
    {sqli::kXaOpen, Layout::XaText},
    {sqli::kXaClose, Layout::XaText},
    {sqli::kXaStart, Layout::XaXid},
    {sqli::kXaEnd, Layout::XaXid},
    {sqli::kXaRollback, Layout::XaXid},
    {sqli::kXaPrepare, Layout::XaXid},
    {sqli::kXaCommit, Layout::XaXid},
    {sqli::kXaForget, Layout::XaXid},
    {sqli::kXaRecover, Layout::XaCount},
    {sqli::kGetRoutine, Layout::GetRoutine},
    {sqli::kExFpRoutine, Layout::ExFpRoutine},
    {sqli::kFParam, Layout::FParam},
    {sqli::kLargeObject, Layout::LargeObject},
};

const ItemLayout *layoutOf(int16_t code)
{
    for (const ItemLayout &entry : kLayouts)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

constexpr size_t kBlobDescriptorSize = 56;
constexpr size_t kXidDataSize = 128;
constexpr size_t kInt8Size = 10;
// The longest BLOBDATA item: its code, a 16-bit length, the data and a pad byte.
constexpr size_t kMaxBlobSegment = 2 + 2 + 0xFFFF + 1;
constexpr int16_t kInfoEnd = 0;
constexpr int32_t kMaxPutRowsWithoutColumns = 32767;

// Why an item cannot be read; empty when it can.
struct ItemParser {
    Reader &in;
    const sqli::Capabilities &caps;
    RequestItem &item;
    std::string reason;
    bool ends = false; // the request ends after this item without an end-of-transmission item

    bool fail(std::string why)
    {
        if (reason.empty())
            reason = std::move(why);
        return false;
    }

    int32_t bufferSize() { return sqli::bigBuffers(caps) ? in.i32() : in.i16(); }

    bool values(int count)
    {
        if (count < 0)
            return fail("negative value count");
        for (int i = 0; i < count && !in.isShort(); ++i) {
            InputValue value;
            if (std::string why = readInputValue(in, caps, value); !why.empty())
                return fail(std::move(why));
            item.values.push_back(std::move(value));
        }
        return true;
    }

    bool info()
    {
        item.word = in.i16();
        switch (item.word) {
        case sqli::kInfoEnvironment: {
            in.u16(); // total length, name and value widths: the pairs themselves are read
            in.u16();
            in.u16();
            for (;;) {
                uint16_t n = in.u16();
                if (in.isShort())
                    return true;
                if (n == 0) {
                    in.u16();
                    return true;
                }
                std::string name(in.padded(n));
                std::string value(in.string());
                item.pairs.emplace_back(std::move(name), std::move(value));
            }
        }
        case sqli::kInfoQuery:
            in.i16();
            in.i16();
            ends = true;
            return true;
        case kInfoEnd:
            ends = true;
            return true;
        default:
            return fail("unknown INFO kind " + std::to_string(item.word));
        }
    }

    bool retType()
    {
        in.i16();
        int16_t count = in.i16();
        item.word = count;
        if (count < 0)
            return fail("negative RETTYPE count");
        for (int i = 0; i < count && !in.isShort(); ++i) {
            OutputType asked;
            asked.typeWord = in.i16();
            if (!isBuiltinType(asked.typeWord)) {
                in.string();
                in.string();
            }
            asked.length = in.i32();
            item.outputs.push_back(asked);
        }
        return true;
    }

    // The row count of a PUT from a client with 32-bit counts. A row of variable length (collection,
    // LVARCHAR, UDT or BOOLEAN values) travels alone with a 16-bit count of 1 whatever the capabilities;
    // a batch of fixed-length rows has a 32-bit count, which the system's clients keep below 32768 rows
    // a batch, so its high half is 0. A first half of 1 is therefore one variable-length row.
    int32_t rowCount32()
    {
        const int16_t high = in.i16();
        if (high == 1)
            return 1;
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | in.u16());
    }

    bool put()
    {
        int32_t length = sqli::longPutLength(caps) ? in.i32() : in.i16();
        int32_t rows = sqli::bigBuffers(caps) ? rowCount32() : in.i16();
        item.number = length;
        if (length < 0 || rows < 0)
            return fail("negative PUT length or count");
        if (length == 0) {
            // Rows of a statement without inputs: only their number travels.
            if (rows > kMaxPutRowsWithoutColumns)
                return fail("PUT of more rows without columns than a batch holds");
            item.rows.assign(static_cast<size_t>(rows), std::string());
            return true;
        }
        if (length > kMaxLongValue)
            return fail("PUT rows beyond the engine's limit");
        const int64_t total = (static_cast<int64_t>(length) + (length & 1)) * rows;
        if (total > static_cast<int64_t>(kMaxRequestBytes))
            return fail("PUT rows beyond the engine's limit");
        if (!in.require(static_cast<size_t>(total)))
            return true;
        for (int32_t i = 0; i < rows && !in.isShort(); ++i)
            item.rows.emplace_back(in.padded(static_cast<size_t>(length)));
        return true;
    }

    bool parse(Layout layout)
    {
        switch (layout) {
        case Layout::Bare:
            return true;
        case Layout::Exit:
            ends = true;
            return true;
        case Layout::Word:
            item.word = in.i16();
            return true;
        case Layout::Text:
            item.text = in.string();
            return true;
        case Layout::Command: {
            item.word = in.i16();
            item.text = in.padded(in.u16());
            return true;
        }
        case Layout::Prepare:
            item.word = in.i16();
            item.text = in.string();
            return true;
        case Layout::Values:
            return values(in.i16());
        case Layout::UExecute:
            item.word = in.i16();
            return values(in.i16());
        case Layout::Fetch:
            item.number = bufferSize();
            if (sqli::fetchArraySize(caps))
                item.word2 = in.i16();
            return true;
        case Layout::SFetch:
            item.word = in.i16();
            item.position = in.i32();
            item.number = bufferSize();
            return true;
        case Layout::DbOpen:
            item.text = in.string();
            item.word = in.i16();
            return true;
        case Layout::Put:
            return put();
        case Layout::BlobGet:
            item.text = in.raw(kBlobDescriptorSize);
            return true;
        case Layout::BlobData:
            // 1024 bytes of a value at most, but more once the client converted TEXT to another code set.
            item.text = in.padded(in.u16());
            return true;
        case Layout::Count16:
            item.word = static_cast<int16_t>(in.u16());
            return true;
        case Layout::Long:
            item.number = in.i32();
            return true;
        case Layout::UList: {
            int16_t count = in.i16();
            if (count < 0)
                return fail("negative ULIST count");
            for (int i = 0; i < count && !in.isShort(); ++i)
                item.rows.emplace_back(in.string());
            in.i16();
            return true;
        }
        case Layout::RetType:
            return retType();
        case Layout::Info:
            return info();
        case Layout::Protocols:
            item.text = in.padded(in.u16());
            return true;
        case Layout::XaText:
            item.text = in.string();
            item.xa.rmid = in.i32();
            item.xa.flags = in.i32();
            return true;
        case Layout::XaXid:
            // Lengths out of range are the session's to answer (XAER_INVAL): the layout is fixed.
            item.xa.formatId = in.i32();
            item.xa.gtridLength = in.i32();
            item.xa.bqualLength = in.i32();
            item.text = in.raw(kXidDataSize);
            item.xa.rmid = in.i32();
            item.xa.flags = in.i32();
            return true;
        case Layout::XaCount:
            item.number = in.i32();
            item.xa.rmid = in.i32();
            item.xa.flags = in.i32();
            return true;
        case Layout::GetRoutine:
            item.text = in.string();
            item.word = static_cast<int16_t>(in.u16());
            return true;
        case Layout::ExFpRoutine:
            item.number = in.i32();
            item.word = static_cast<int16_t>(in.u16());
            item.word2 = static_cast<int16_t>(in.u16());
            return true;
        case Layout::FParam:
            item.text = in.raw(kInt8Size);
            item.number = in.i32();
            in.raw(1);
            return true;
        case Layout::LargeObject: {
            item.word = in.i16();
            item.number = in.i32();
            item.position = in.i32();
            const auto high = static_cast<uint32_t>(in.i32());
            const auto low = static_cast<uint32_t>(in.i32());
            item.wide = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
            const int32_t length = in.i32();
            if (in.isShort())
                return true;
            if (length < 0 || length > kMaxLongValue)
                return fail(std::string("large-object data length ").append(std::to_string(length)));
            item.text = in.padded(static_cast<size_t>(length));
            return true;
        }
        case Layout::PamResponse: {
            int16_t n = in.i16();
            if (n < 0)
                return fail("negative PAM response length");
            item.text = in.padded(static_cast<size_t>(n));
            return true;
        }
        }
        return fail("unhandled layout");
    }
};

void dropItems(Request &out)
{
    std::vector<RequestItem>().swap(out.items);
    out.outOfMemory = true;
}

} // namespace

ParseResult parseRequest(std::string_view bytes, const sqli::Capabilities &caps, Request &out, size_t resume)
{
    if (resume > bytes.size())
        resume = 0;
    ParseResult result;
    Reader in(bytes);
    in.raw(resume);
    size_t retriedAt = SIZE_MAX;
    for (;;) {
        result.used = in.offset();
        int16_t code = in.i16();
        if (in.isShort())
            break;
        if (code == sqli::kEot) {
            result.outcome = ParseOutcome::Complete;
            result.used = in.offset();
            return result;
        }
        const ItemLayout *layout = layoutOf(code);
        if (layout == nullptr) {
            result.outcome = ParseOutcome::Malformed;
            result.reason = "unknown request code " + std::to_string(code);
            return result;
        }
        RequestItem item;
        item.code = code;
        ItemParser parser{in, caps, item, {}};
        try {
            if (!parser.parse(layout->layout)) {
                result.outcome = ParseOutcome::Malformed;
                result.reason = parser.reason;
                return result;
            }
            if (in.isShort())
                break;
            const size_t itemBytes = in.offset() - result.used;
            if (item.code == sqli::kBlobData && out.bytesRead + itemBytes > kMaxRequestBytes) {
                out.blobTooLong = true;
                continue;
            }
            if (!out.outOfMemory) {
                out.bytesRead += itemBytes;
                out.items.push_back(std::move(item));
            }
        } catch (const std::bad_alloc &) {
            // The items kept so far give their memory back, and this item is read again without being kept:
            // one item is small next to the BYTE and TEXT data a request may hold. An item that cannot be
            // read even then leaves the stream out of step: the caller ends the session.
            if (result.used == retriedAt)
                throw;
            retriedAt = result.used;
            dropItems(out);
            in = Reader(bytes);
            in.raw(result.used);
            continue;
        }
        if (parser.ends) {
            out.unterminated = true;
            result.outcome = ParseOutcome::Complete;
            result.used = in.offset();
            return result;
        }
    }
    // The bytes end inside the request: more must come, unless the request has already grown past what
    // any request may hold.
    const size_t unread = std::max(bytes.size(), in.needed()) - result.used;
    if (out.bytesRead + unread > kMaxRequestBytes + kMaxBlobSegment) {
        result.outcome = ParseOutcome::Malformed;
        result.reason = "request longer than the engine's limit";
        return result;
    }
    result.outcome = ParseOutcome::Incomplete;
    result.needed = in.needed();
    return result;
}

} // namespace tsn::engine
