/*
 * Input values of BIND and UEXECUTE as a client writes them: the type word, the owner and type names of
 * an extended type (when the extended forms are in use), the indicator, the precision word, and the data
 * in the form of the type when the value is present.
 */
#ifndef TSN_ENGINE_REQUEST_VALUES_H
#define TSN_ENGINE_REQUEST_VALUES_H

#include <cstdint>
#include <string>

#include "engine/protocol/protocol_codes.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/request.h"
#include "errnums.h"

namespace tsn::engine {

// The engine's error for input bound for a marker that stands for a value of type target (nullptr: a
// routine's argument, whose type is not known), 0 when the value is taken.
int inputError(const InputValue &input, const ColumnType *target);

// A built-in type word: no owner and type names travel with it.
bool isBuiltinType(int16_t typeWord);

// Reads one value; an empty text when it was read (or the bytes ended: in.isShort()), else why the bytes
// cannot be a value.
std::string readInputValue(wire::Reader &in, const sqli::Capabilities &caps, InputValue &out);

} // namespace tsn::engine

#endif // TSN_ENGINE_REQUEST_VALUES_H
