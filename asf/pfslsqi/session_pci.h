// session_pci.h - the session header's byte form and its ASCII form, for the layer's own files.
#pragma once

#include <cstdint>

#include "asf/pfslsqi/session.h"

namespace slint {

// The six header bytes of a header record.
void encodeHeader(const slpci &pci, unsigned char raw[SL_HDRLEN]);
// "sq" and the six-bit text of the header's six bytes.
void asciiHeader(const slpci &pci, char out[SL_ASCIIHDRLEN]);
// Parses "sq" and eight six-bit characters into a complete header; false when the bytes are not that.
bool parseAsciiHeader(const char *in, int32_t n, slpci *pci);
// Whether the first n received bytes can still be the start of an ASCII header.
bool maybeAsciiHeader(const char *in, int32_t n);

}  // namespace slint
