// Values of the scalar classes made as a row would make them: a descriptor of a type from parts over the
// bytes of a datum, turned into a value by the factory registry.
#ifndef TSN_TESTS_OBJIF_VALUE_FIXTURE_H
#define TSN_TESTS_OBJIF_VALUE_FIXTURE_H

#include <cstring>
#include <string>

#include "it.h"

namespace objif_test {

// One value and the interfaces a test uses; released with it. A variable-length type other than "text"
// takes the datum as it is given (the client API's variable-length datum); every other datum's bytes are
// copied.
class MadeValue {
public:
    MadeValue(ITConnection &connection, const char *typeName, long size, const void *datum, long length,
              bool isNull = false, long qualifier = -1)
        : type(connection, typeName, size, -1, -1, qualifier, 0)
    {
        if (datum != nullptr && length > 0 && static_cast<size_t>(length) <= sizeof bytes)
            std::memcpy(bytes, datum, static_cast<size_t>(length));
        void *given = size == -1 && std::strcmp(typeName, "text") != 0 ? const_cast<void *>(datum) : bytes;
        ITMVDesc desc{length, &connection, isNull ? 1 : 0, given, &type, nullptr, nullptr, nullptr};
        value = ITFactoryList::DatumToValue(desc);
        if (value != nullptr) {
            void *out = nullptr;
            value->QueryInterface(ITDatumIID, &out);
            datum_ = static_cast<ITDatum *>(out);
            if (value->QueryInterface(ITConversionsIID, &out) == 1)
                conv = static_cast<ITConversions *>(out);
        }
    }
    ~MadeValue()
    {
        if (conv != nullptr)
            conv->Release();
        if (datum_ != nullptr)
            datum_->Release();
        if (value != nullptr)
            value->Release();
    }
    MadeValue(const MadeValue &) = delete;
    MadeValue &operator=(const MadeValue &) = delete;

    ITValue *operator->() const { return value; }
    ITDatum *datum() const { return datum_; }
    std::string printed() const
    {
        const ITString &s = value->Printable();
        return s.Data() != nullptr ? s.Data() : "(null)";
    }

    ITTypeInfo type;
    ITValue *value = nullptr;
    ITConversions *conv = nullptr;

private:
    alignas(16) unsigned char bytes[64] = {};
    ITDatum *datum_ = nullptr;
};

inline std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

} // namespace objif_test

#endif // TSN_TESTS_OBJIF_VALUE_FIXTURE_H
