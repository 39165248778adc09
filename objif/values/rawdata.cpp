// The raw-data value: bytes borrowed from the datum until the application changes them, then a buffer
// of its own. Its text is "0x" and two hexadecimal digits a byte.
#include <cstdlib>
#include <cstring>
#include <string>

#include "objif/values/rawdataimpl.h"
#include "oslib/storedforms/hexdigit.h"

const char *const ITRawDataImpl::UnknownFactoryName = "<<UnknownType>>";

ITRawDataImpl::ITRawDataImpl(ITMVDesc *desc)
    : ITStampedValueImpl(desc), raw(this, desc->vf_outerunknown), length(desc->vf_datalen),
      borrowedFrom(desc->vf_preservedata)
{
    // The reference keeps the source of the bytes alive for as long as data points into it.
    if (borrowedFrom != nullptr)
        borrowedFrom->AddRef();
    // A type of size -1 has its bytes inside an mi_lvarchar; for other sizes the datum points
    // straight at them.
    data = TypeOf().Size() == -1 ? reinterpret_cast<unsigned char *>(mi_get_vardata(static_cast<mi_lvarchar *>(desc->vf_datum)))
                                 : static_cast<unsigned char *>(desc->vf_datum);
}

ITRawDataImpl::~ITRawDataImpl()
{
    // The updated flag decides ownership: once it is set, data is a malloc buffer or null,
    // otherwise the bytes are borrowed and only the reference is given back.
    if (updated)
        std::free(data);
    else if (borrowedFrom != nullptr)
        borrowedFrom->Release();
}

long ITRawDataImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITValueIID)
        return Answer(static_cast<ITValue *>(&valueInterface), out);
    if (iid == ITRawDataIID)
        return Answer(static_cast<ITRawData *>(&raw), out);
    return AnswerValue(iid, out);
}

ITValue *ITRawDataImpl::MakeValue(ITMVDesc *desc)
{
    return (new ITRawDataImpl(desc))->Publish(desc);
}

// Leaves updated alone, so a caller must set it right after success; until then the new buffer
// would pass for borrowed bytes.
bool ITRawDataImpl::TakeBuffer(long n)
{
    // At least one byte is asked for, since malloc(0) may return null and look like a failure. The
    // old bytes are dropped only once this has succeeded.
    auto *fresh = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n > 0 ? n : 1)));
    if (fresh == nullptr)
        return false;
    if (updated) {
        std::free(data);
    } else if (borrowedFrom != nullptr) {
        borrowedFrom->Release();
        borrowedFrom = nullptr;
    }
    data = fresh;
    length = n;
    return true;
}

const ITString &ITRawDataImpl::Printable()
{
    if (!IsValid())
        return ITString::Null;
    if (IsNull()) {
        printable = "null";
        return printable;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    for (long i = 0; i < length && data != nullptr; ++i) {
        // High half first: the byte 0x1F adds "1f".
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xF];
    }
    printable = text.c_str();
    return printable;
}

int ITRawDataImpl::FromPrintable(const ITString &text)
{
    if (!IsValid())
        return 0;
    const char *s = text.Data();
    // The tests run left to right, so a short text stops at its terminator. The "null" that
    // Printable writes is not read back.
    if (s == nullptr || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return 0;
    // The prefix counts as one pair: "0x1fa0" has 6 characters, giving 6 / 2 - 1 = 2 bytes.
    const long n = text.Size() / 2 - 1;
    // Every digit is checked before anything changes, so bad text leaves the value as it was.
    for (long i = 0; i < 2 * n; ++i) {
        if (tsn::oslib::hexDigitValue(s[2 + i]) < 0)
            return 0;
    }
    // An owned buffer of the same length is reused. The null test is needed because SetNull can
    // clear data while length keeps its old count.
    if (!(updated && data != nullptr && n == length) && !TakeBuffer(n))
        return 0;
    for (long i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(tsn::oslib::hexDigitValue(s[2 + 2 * i]) * 16 + tsn::oslib::hexDigitValue(s[3 + 2 * i]));
    null = 0;
    updated = 1;
    return 1;
}

int ITRawDataImpl::SetData(void *bytes, long n, ITPreserveData *)
{
    if (!IsValid() || n < 0 || (bytes == nullptr && n > 0))
        return 0;
    if (!(updated && data != nullptr && n == length) && !TakeBuffer(n))
        return 0;
    // With a reused buffer the source may be this value's own bytes, which memmove allows.
    if (n > 0)
        std::memmove(data, bytes, static_cast<size_t>(n));
    null = 0;
    updated = 1;
    return 1;
}

int ITRawDataImpl::SetNull()
{
    // Borrowed bytes are let go here, and both pointers are cleared so that the destructor neither
    // frees nor releases them again. An owned buffer is kept for reuse.
    if (!updated) {
        data = nullptr;
        if (borrowedFrom != nullptr) {
            borrowedFrom->Release();
            borrowedFrom = nullptr;
        }
    }
    return ITValueImpl::SetNull();
}

void *ITRawDataImpl::Data()
{
    return IsValid() ? data : nullptr;
}

long ITRawDataImpl::DataLength()
{
    // -1 marks an invalid value, as 0 is the length of an empty one.
    return IsValid() ? length : -1;
}
