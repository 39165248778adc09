// itvalue.h: the interfaces through which an application reaches a value object, and the descriptor from
// which the value-factory registry makes one. Every interface begins with the ITEssential slots; each is
// obtained by a query and released, never deleted.
#ifndef TSN_IT_VALUE_H
#define TSN_IT_VALUE_H

#include "itessential.h"
#include "itint8.h"
#include "itstring.h"

class ITConnection;
class ITTypeInfo;
class ITRow;

// What an owner of storage that values borrow offers them: one reference per borrowing value keeps the
// storage alive.
class ITPreserveData {
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    ~ITPreserveData() = default;
};

class ITValue : public ITEssential {
public:
    // "null" for a NULL value of the scalar classes.
    virtual const ITString &Printable() = 0;
    virtual const ITTypeInfo &TypeOf() = 0;
    virtual int IsNull() = 0;
    virtual int SameType(ITValue *other) = 0;
    virtual int CompatibleType(ITValue *other) = 0;
    virtual int Equal(ITValue *other) = 0;
    virtual int LessThan(ITValue *other) = 0;
    virtual int IsUpdated() = 0;
    // 1 when the text was taken; 0 leaves the value as it was.
    virtual int FromPrintable(const ITString &text) = 0;
    virtual int SetNull() = 0;

protected:
    ~ITValue() = default;
};

class ITDatum : public ITValue {
public:
    virtual void *Data() = 0;
    virtual long DataLength() = 0;
    virtual int SetData(void *data, long length, ITPreserveData *keep) = 0;
    virtual const ITConnection &Connection() = 0;

protected:
    ~ITDatum() = default;
};

// A datum tied to the connection instance that made it (no identifier answers it).
class ITStampedValue : public ITDatum {
protected:
    ~ITStampedValue() = default;
};

class ITConversions : public ITEssential {
public:
    virtual int ConvertTo(short &out) = 0;
    virtual int ConvertFrom(short in) = 0;
    virtual int ConvertTo(int &out) = 0;
    virtual int ConvertFrom(int in) = 0;
    virtual int ConvertTo(long &out) = 0;
    virtual int ConvertFrom(long in) = 0;
    virtual int ConvertTo(float &out) = 0;
    virtual int ConvertFrom(float in) = 0;
    virtual int ConvertTo(double &out) = 0;
    virtual int ConvertFrom(double in) = 0;
    virtual int ConvertTo(long double &out) = 0;
    virtual int ConvertFrom(long double in) = 0;
    virtual int ConvertTo(const char *&out) = 0;
    virtual int ConvertFrom(const char *in) = 0;
    virtual int ConvertTo(ITString &out) = 0;
    virtual int ConvertFrom(const ITString &in) = 0;
    virtual int ConvertTo(ITInt8 &out) = 0;
    virtual int ConvertFrom(ITInt8 in) = 0;

protected:
    ~ITConversions() = default;
};

class ITDateTime : public ITValue {
public:
    virtual int Year() = 0;
    virtual int Month() = 0;
    virtual int Day() = 0;
    virtual int Hour() = 0;
    virtual int Minute() = 0;
    virtual float Second() = 0;
    virtual int FromDate(int year, int month, int day) = 0;
    virtual int FromTime(int hour, int minute, float second) = 0;

protected:
    ~ITDateTime() = default;
};

class ITRawData : public ITEssential {
public:
    virtual const char *Data() = 0;
    virtual long DataLength() = 0;
    virtual int SetData(const char *data, long length) = 0;

protected:
    ~ITRawData() = default;
};

// A reference value (no identifier answers it).
class ITRef : public ITValue {
public:
    virtual ITRef *GetTableId() = 0;
    virtual ITRow *DeRef(ITEssential **outer) = 0;

protected:
    ~ITRef() = default;
};

// The description from which a value is made. The caller owns it; the value-factory entry writes the new
// object's own ITEssential into `essential`.
struct ITMVDesc {
    long vf_datalen;                   // bytes of the value behind the datum
    ITConnection *vf_connection;       // never null
    int vf_libmivaluetype;             // 1: the value is NULL
    void *vf_datum;                    // the bytes, or the client API's variable-length datum
    const ITTypeInfo *vf_typedesc;     // never null
    ITEssential *vf_outerunknown;      // in: the aggregating object or null; out: the new object's own
    ITPreserveData *vf_preservedata;   // owner of the storage the datum points into, or null
    void *vf_reserved;                 // written null, never read
};

#endif // TSN_IT_VALUE_H
