// itobject.h: the base of every public handle. A handle is held by value and shares one
// reference-counted implementation object with its copies.
#ifndef TSN_IT_OBJECT_H
#define TSN_IT_OBJECT_H

class ITImpl;

class ITObject {
public:
    ITObject();
    // Shares the other's implementation and adds one reference.
    ITObject(const ITObject &other);
    // Releases its own implementation and shares the other's; nothing changes when both share one.
    ITObject &operator=(const ITObject &other);
    virtual ~ITObject();

protected:
    ITImpl *impl;

    friend class ITImpl;
};

#endif // TSN_IT_OBJECT_H
