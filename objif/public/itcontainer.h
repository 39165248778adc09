// itcontainer.h: the container iterator. An ITContainerIter reads and writes the items of a container
// (the columns of a row) one after the other with chained stream operators, converting each item to or
// from a built-in type, an ITString or an ITInt8. After a step past the last item or a refused
// conversion the iterator stays in that state, doing nothing, until Reset(). Copies share one position.
#ifndef TSN_IT_CONTAINER_H
#define TSN_IT_CONTAINER_H

#include "itessential.h"
#include "itint8.h"
#include "itobject.h"
#include "itrow.h"
#include "itstring.h"

// A container that converts its items itself, by number.
class ITContainCvt : public ITEssential {
public:
    virtual long NumItems() = 0;
    virtual int ConvertTo(long item, short &out) = 0;
    virtual int ConvertFrom(long item, short in) = 0;
    virtual int ConvertTo(long item, int &out) = 0;
    virtual int ConvertFrom(long item, int in) = 0;
    virtual int ConvertTo(long item, long &out) = 0;
    virtual int ConvertFrom(long item, long in) = 0;
    virtual int ConvertTo(long item, float &out) = 0;
    virtual int ConvertFrom(long item, float in) = 0;
    virtual int ConvertTo(long item, double &out) = 0;
    virtual int ConvertFrom(long item, double in) = 0;
    virtual int ConvertTo(long item, long double &out) = 0;
    virtual int ConvertFrom(long item, long double in) = 0;
    virtual int ConvertTo(long item, const char *&out) = 0;
    virtual int ConvertFrom(long item, const char *in) = 0;
    virtual int ConvertTo(long item, ITString &out) = 0;
    virtual int ConvertFrom(long item, const ITString &in) = 0;
    virtual int ConvertTo(long item, ITInt8 &out) = 0;
    virtual int ConvertFrom(long item, ITInt8 in) = 0;

protected:
    ~ITContainCvt() = default;
};

class ITContainerIter : public ITObject {
public:
    enum StateCode { StateNoContainer = 0, StateOk = 1, StatePastEnd = 2, StateConversionFailed = 3 };

    explicit ITContainerIter(ITContainer *container);
    explicit ITContainerIter(ITContainCvt *container);
    // The object's ITContainer, else its ITContainCvt; neither (or null) gives state StateNoContainer.
    explicit ITContainerIter(ITEssential *object);
    ITContainerIter(const ITContainerIter &other);
    ITContainerIter &operator=(const ITContainerIter &other);
    ~ITContainerIter() override;

    // The next item itself, with one reference for the caller.
    virtual ITContainerIter &operator>>(ITValue *&value);
    virtual ITContainerIter &operator>>(long &value);
    virtual ITContainerIter &operator>>(int &value);
    virtual ITContainerIter &operator>>(short &value);
    virtual ITContainerIter &operator>>(float &value);
    virtual ITContainerIter &operator>>(double &value);
    virtual ITContainerIter &operator>>(long double &value);
    // The text belongs to the item.
    virtual ITContainerIter &operator>>(const char *&value);
    virtual ITContainerIter &operator>>(ITString &value);
    virtual ITContainerIter &operator<<(long value);
    virtual ITContainerIter &operator<<(int value);
    virtual ITContainerIter &operator<<(short value);
    virtual ITContainerIter &operator<<(float value);
    virtual ITContainerIter &operator<<(double value);
    virtual ITContainerIter &operator<<(long double value);
    virtual ITContainerIter &operator<<(const char *value);
    virtual ITContainerIter &operator<<(const ITString &value);
    virtual ITContainerIter &operator>>(ITInt8 &value);
    virtual ITContainerIter &operator<<(ITInt8 value);
    virtual StateCode State();
    // The number of the next item, from 0.
    virtual int Index();
    // Back to the first item, with the item count taken again.
    virtual void Reset();
};

#endif // TSN_IT_CONTAINER_H
