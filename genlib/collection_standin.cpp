/*
 * collection_standin.cpp: STAND-IN for the collection stored forms and hashing.
 *
 * Until client-side collections land, a collection or ROW value has no stored form here: writing one
 * and reading one both report that the conversion is not available (-1260). The real collection
 * routines replace this file whole, behind the same names.
 */
#include "genlib/valinternal.h"

namespace {

constexpr int kErrNoConversion = -1260;

} // namespace

extern "C" {

int tsn_coll_hash(coll_t *coll)
{
    return kErrNoConversion;
}

int stcollection(coll_t *coll, char *buf, int newform)
{
    return kErrNoConversion;
}

int ldcollection(char *data, coll_t *coll, int flag, int newform, int one, void *none)
{
    return kErrNoConversion;
}

} // extern "C"
