// itessential.h: the root interface of every value object and the identifiers by which an object is
// asked for its interfaces. An interface pointer is released, never deleted.
#ifndef TSN_IT_ESSENTIAL_H
#define TSN_IT_ESSENTIAL_H

// Interface identifiers. 8, 12 and 14 are unused; 11 (the error interface of large-object values) has no
// named constant.
inline constexpr unsigned long ITEssentialIID = 1;
inline constexpr unsigned long ITValueIID = 2;
inline constexpr unsigned long ITRowIID = 3;
inline constexpr unsigned long ITRawDataIID = 4;
inline constexpr unsigned long ITConversionsIID = 5;
inline constexpr unsigned long ITLargeObjectIID = 6;
inline constexpr unsigned long ITSetIID = 7;
inline constexpr unsigned long ITDateTimeIID = 9;
inline constexpr unsigned long ITContainerIID = 10;
inline constexpr unsigned long ITContainCvtIID = 13;
inline constexpr unsigned long ITDatumIID = 15;

class ITEssential {
public:
    // Stores the interface object answering iid in *out and adds one reference (1), or stores a null
    // pointer and changes nothing (0).
    virtual long QueryInterface(const unsigned long &iid, void **out) = 0;
    virtual unsigned long AddRef() = 0;
    // Removes one reference; the object goes with its last one.
    virtual unsigned long Release() = 0;

protected:
    ~ITEssential() = default;
};

#endif // TSN_IT_ESSENTIAL_H
