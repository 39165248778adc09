// scalarvalues.h: the value classes of the server's scalar types: character text, integers, floating-
// point numbers, INT8, DATE, DATETIME, INTERVAL, DECIMAL and MONEY. Each keeps its value in the
// runtime's own form, converts through the runtime's functions, and prints "null" for NULL.
#ifndef TSN_OBJIF_SCALARVALUES_H
#define TSN_OBJIF_SCALARVALUES_H

#include <cstring>
#include <initializer_list>
#include <string>

#include "datetime.h"
#include "decimal.h"
#include "mi.h"
#include "objif/values/numbertext.h"
#include "objif/values/valueimpl.h"

// The text every scalar class prints for NULL.
const ITString &scalarNullText();
// A datum whose length does not fit the class: -49888 raised on the descriptor's connection; false.
bool refuseDatumLength(const ITMVDesc *desc);

// A value that answers the value identifiers and ITConversions (5) from its second base.
class ITConvertibleValueImpl : public ITValueImpl, public ITConversionsImpl {
public:
    explicit ITConvertibleValueImpl(ITMVDesc *desc) : ITValueImpl(desc), ITConversionsImpl(desc->vf_outerunknown) {}
    long QueryInterface(const unsigned long &iid, void **out) override;
    // Every class that converts copies its datum.
    bool Refills() const override { return true; }
    unsigned long RefusalsSoFar() override { return RefusalCount(); }
    int SettleConversion(int result, unsigned long before) override { return Settle(result, before); }
    // Compatible with a value of a compatible type, and with any value that converts (answers ITConversions).
    int CompatibleType(ITValue *other) override;

protected:
    // other's ITConversions (with one reference) or null; release it with Release().
    static ITConversions *ConversionsOf(ITValue *other);

    // -1, 0 or 1 for mine against other's value converted to T; 2 when this value or other is NULL or
    // other's value does not convert to T.
    template <class T>
    int CompareAs(const T &mine, ITValue *other)
    {
        if (null || other == nullptr || other->IsNull())
            return 2;
        ITConversions *conv = ConversionsOf(other);
        if (conv == nullptr)
            return 2;
        T theirs{};
        const int order = !conv->ConvertTo(theirs) ? 2 : mine == theirs ? 0 : mine < theirs ? -1 : 1;
        conv->Release();
        return order;
    }
};

class ITStringValImpl : public ITConvertibleValueImpl {
public:
    ITStringValImpl(ITMVDesc *desc, int *status);
    ~ITStringValImpl() override;
    static ITValue *MakeValue(ITMVDesc *desc);

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int CompatibleType(ITValue *other) override;
    int Equal(ITValue *other) override;
    int LessThan(ITValue *other) override;
    void *Data() override;
    long DataLength() override { return printable.Data() != nullptr ? printable.Length() : 0; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    int ConvertTo(ITString &out) override;
    int ConvertTo(const char *&out) override;
    int ConvertFrom(const char *in) override { return Take(in != nullptr ? ITString(in) : ITString::Null); }
    int ConvertFrom(const ITString &in) override { return Take(in); }
    int ConvertTo(short &out) override { return ReadNumber(out); }
    int ConvertTo(int &out) override { return ReadNumber(out); }
    int ConvertTo(long &out) override { return ReadNumber(out); }
    int ConvertTo(float &out) override { return ReadNumber(out); }
    int ConvertTo(double &out) override { return ReadNumber(out); }
    int ConvertFrom(short in) override;
    int ConvertFrom(int in) override;
    int ConvertFrom(long in) override;
    int ConvertFrom(float in) override;
    int ConvertFrom(double in) override;
    using ITConversionsImpl::ConvertTo;
    using ITConversionsImpl::ConvertFrom;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    mi_lvarchar *owned = nullptr; // the datum last handed out by Data(), or the wrapper of a "text" value
    // Of type "text" (a value's type never changes; asked on every datum it takes). Type names are plain
    // ASCII words, so no locale is needed to compare them.
    const bool ofTextType = type.Name().Data() != nullptr && std::strcmp(type.Name().Data(), "text") == 0;

    bool IsText() const { return ofTextType; }
    // Takes a text the client API gave (freed here); false when there is none.
    bool TakeClientText(char *text);
    int Take(const ITString &text);
    // The number's text, or NULL for the NULL marker of its host type.
    int FromNumber(int hostType, const void *number, const char *text);
    template <class T>
    int ReadNumber(T &out)
    {
        return !null && readWholeNumber(printable, out) ? 1 : 0;
    }
};

class ITIntegerValImpl : public ITConvertibleValueImpl {
public:
    ITIntegerValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    int RefusalError() const override;
    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int Equal(ITValue *other) override { return CompareAs(static_cast<long>(number), other) == 0 ? 1 : 0; }
    int LessThan(ITValue *other) override { return CompareAs(static_cast<long>(number), other) == -1 ? 1 : 0; }
    void *Data() override { return &number; }
    long DataLength() override { return sizeof number; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    int ConvertTo(short &out) override;
    int ConvertTo(int &out) override;
    int ConvertTo(long &out) override;
    int ConvertTo(double &out) override;
    int ConvertTo(float &out) override;
    int ConvertTo(ITString &out) override;
    int ConvertTo(const char *&out) override;
    int ConvertFrom(short in) override;
    int ConvertFrom(int in) override;
    int ConvertFrom(long in) override;
    int ConvertFrom(float in) override;
    int ConvertFrom(double in) override;
    int ConvertTo(ITInt8 &out) override;
    int ConvertFrom(ITInt8 in) override;
    int ConvertFrom(const ITString &in) override { return FromPrintable(in); }
    int ConvertFrom(const char *in) override;
    using ITConversionsImpl::ConvertTo;
    using ITConversionsImpl::ConvertFrom;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    int32_t number = 0;

    bool IsBoolean() { return TypeOf().Name().Equal("boolean") != 0; }
    bool IsSmallInt() { return TypeOf().Name().Equal("smallint") != 0; }
    int Store(long value);
};

class ITDoubleValImpl : public ITConvertibleValueImpl {
public:
    ITDoubleValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    int RefusalError() const override;
    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int Equal(ITValue *other) override { return CompareAs(number, other) == 0 ? 1 : 0; }
    int LessThan(ITValue *other) override { return CompareAs(number, other) == -1 ? 1 : 0; }
    void *Data() override { return &number; }
    long DataLength() override { return sizeof number; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    int ConvertTo(short &out) override;
    int ConvertTo(int &out) override;
    int ConvertTo(long &out) override;
    int ConvertTo(float &out) override;
    int ConvertTo(double &out) override;
    int ConvertTo(long double &out) override;
    int ConvertFrom(short in) override { return Store(in); }
    int ConvertFrom(int in) override;
    int ConvertFrom(long in) override;
    int ConvertFrom(float in) override { return Store(in); }
    int ConvertFrom(double in) override { return Store(in); }
    int ConvertFrom(long double in) override;
    int ConvertTo(ITInt8 &out) override;
    int ConvertFrom(ITInt8 in) override;
    int ConvertTo(ITString &out) override;
    int ConvertTo(const char *&out) override;
    int ConvertFrom(const char *in) override;
    int ConvertFrom(const ITString &in) override { return FromPrintable(in); }
    using ITConversionsImpl::ConvertTo;
    using ITConversionsImpl::ConvertFrom;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    double number = 0;

    int Store(double value);
};

class ITInt8ValImpl : public ITConvertibleValueImpl {
public:
    ITInt8ValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    int RefusalError() const override;
    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int Equal(ITValue *other) override;
    int LessThan(ITValue *other) override;
    void *Data() override { return &number; }
    long DataLength() override { return sizeof number; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    int ConvertTo(short &out) override;
    int ConvertTo(int &out) override;
    int ConvertTo(long &out) override;
    int ConvertTo(double &out) override;
    int ConvertTo(float &out) override;
    int ConvertFrom(short in) override;
    int ConvertFrom(int in) override;
    int ConvertFrom(long in) override;
    int ConvertFrom(float in) override;
    int ConvertFrom(double in) override;
    int ConvertTo(ITInt8 &out) override;
    int ConvertFrom(ITInt8 in) override;
    using ITConversionsImpl::ConvertTo;
    using ITConversionsImpl::ConvertFrom;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    tsn_int8 number{};

    int Store(const tsn_int8 &value);
    // -1, 0 or 1 against other, 2 when the two cannot be compared.
    int Compare(ITValue *other);
};

// DECIMAL and MONEY: the same class over the runtime's dec_t, told apart by how they write and read text
// and by the host type of their NULL form.
class ITDecimalValImpl : public ITConvertibleValueImpl {
public:
    struct Kind {
        mi_lvarchar *(*toText)(const struct decimal *);
        int (*fromText)(dec_t *, const char *, const char *);
        int hostType;
    };

    ITDecimalValImpl(ITMVDesc *desc, const Kind &kind);

    int RefusalError() const override;
    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int CompatibleType(ITValue *other) override;
    int Equal(ITValue *other) override;
    int LessThan(ITValue *other) override;
    void *Data() override { return &number; }
    long DataLength() override { return sizeof number; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    int ConvertTo(short &out) override;
    int ConvertFrom(short in) override { return ConvertFrom(static_cast<int>(in)); }
    int ConvertTo(int &out) override;
    int ConvertFrom(int in) override;
    int ConvertTo(long &out) override;
    int ConvertFrom(long in) override;
    int ConvertTo(float &out) override;
    int ConvertFrom(float in) override { return ConvertFrom(static_cast<double>(in)); }
    int ConvertTo(double &out) override;
    int ConvertFrom(double in) override;
    int ConvertTo(long double &out) override;
    int ConvertFrom(long double in) override;
    int ConvertTo(const char *&out) override;
    int ConvertFrom(const char *in) override { return FromPrintable(in != nullptr ? ITString(in) : ITString::Null); }
    int ConvertTo(ITString &out) override;
    int ConvertFrom(const ITString &in) override { return FromPrintable(in); }
    int ConvertTo(ITInt8 &out) override;
    int ConvertFrom(ITInt8 in) override;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    const Kind &kind;
    dec_t number{};

    int Store(const dec_t &value);
    // -1, 0 or 1 through the two doubles; 2 when either does not convert.
    int Compare(ITValue *other);
};

class ITNumericValImpl : public ITDecimalValImpl {
public:
    ITNumericValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);
};

class ITMoneyValImpl : public ITDecimalValImpl {
public:
    ITMoneyValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);
};

class ITDateValImpl : public ITDateTimeImpl {
public:
    ITDateValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override { return &date; }
    long DataLength() override { return sizeof date; }
    int SetData(void *data, long length, ITPreserveData *keep) override;
    int Year() override { return Part(2); }
    int Month() override { return Part(0); }
    int Day() override { return Part(1); }
    int FromDate(int year, int month, int day) override;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    int32_t date = 0;

    // Month (0), day (1) or year (2) of the date; -1 for NULL or a date that does not split.
    int Part(int index);
};

class ITDateTimeValImpl : public ITDateTimeImpl {
public:
    ITDateTimeValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override { return &value; }
    long DataLength() override { return sizeof value; }
    int SetData(void *data, long length, ITPreserveData *keep) override;
    int Year() override;
    int Month() override;
    int Day() override;
    int Hour() override;
    int Minute() override;
    float Second() override;
    int FromDate(int year, int month, int day) override;
    int FromTime(int hour, int minute, float second) override;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    dtime_t value{};

    // The field of a one-field format, as text of at most width characters ("" when it cannot be had).
    std::string Field(const char *format, int width);
    int Convert(const std::string &text, const char *format);
};

class ITIntervalValImpl : public ITDateTimeImpl {
public:
    ITIntervalValImpl(ITMVDesc *desc, int *status);
    static ITValue *MakeValue(ITMVDesc *desc);

    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    void *Data() override { return &value; }
    long DataLength() override { return sizeof value; }
    int SetData(void *data, long length, ITPreserveData *keep) override;
    int Year() override;
    int Month() override;
    int Day() override;
    int Hour() override;
    int Minute() override;
    float Second() override;
    int FromDate(int year, int month, int day) override;
    int FromTime(int hour, int minute, float second) override;

protected:
    bool TakeDatum(ITMVDesc *desc) override;

private:
    intrvl_t value{};

    // The whole interval in the unit of a one-field format ("" when it cannot be had).
    std::string Total(const char *format);
    // The whole interval in whole seconds (0 for a year-month interval).
    long long WholeSeconds();
    // Sets the value from fields (and seconds, when given) read by a format; the fields share one sign.
    int Convert(std::initializer_list<long> numbers, const float *seconds, const char *format);
};

#endif // TSN_OBJIF_SCALARVALUES_H
