/*
 * The local address record of a connection to this machine (pipe and stream-pipe drivers): the node
 * name followed by a driver's own text, in the caller's connection information.
 */
#ifndef ASF_NET_LOCALADDR_H
#define ASF_NET_LOCALADDR_H

#include <stdint.h>

#include <string_view>

#include "asf/tl/transport.h"

namespace tsn::asf::net {

// Fills the address record of *info (allocating the information and the record in memory class 1 when
// the caller has none) with "<node><suffix>", kind 1; the suffix is cut to what the record holds. 0, or
// -1 with -406 in st when memory or the node name fails (nothing allocated is left behind).
int32_t localAddressRecord(tlconinfo **info, std::string_view suffix, svcexec *st);

} // namespace tsn::asf::net

#endif // ASF_NET_LOCALADDR_H
