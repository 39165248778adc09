/*
 * elementform.h: the one byte order of SMALLFLOAT and FLOAT inside the data of a collection or ROW value.
 *
 * A connection's wire may carry floats in the host's byte order, and the stored-form readers and writers
 * follow the current connection's choice. A collection's data is different: it is written by the server
 * from literals, by clients over connections of either choice, and read by both sides and by their
 * comparisons, so inside it a float is always IEEE with the most significant byte first, as every
 * integer of the stored forms is. Conversions between element bytes and value records run under an
 * ElementForm, which restores the connection's choice when it goes.
 */
#ifndef TSN_GENLIB_COLLECTIONS_ELEMENTFORM_H
#define TSN_GENLIB_COLLECTIONS_ELEMENTFORM_H

#include "genlib/control/gentcb.h"

namespace tsn::coll {

class ElementForm {
public:
    ElementForm() : saved_(tsnGEN_getFloatType()) { tsnGEN_setFloatType(kMostSignificantFirst); }
    ~ElementForm()
    {
        if (saved_ >= 0)
            tsnGEN_setFloatType(saved_);
    }
    ElementForm(const ElementForm &) = delete;
    ElementForm &operator=(const ElementForm &) = delete;

private:
    static constexpr int kMostSignificantFirst = 1; // the wire's network float format
    int saved_;
};

} // namespace tsn::coll

#endif
