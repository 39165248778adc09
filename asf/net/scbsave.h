/*
 * Hand-over of a driver's session control block: the block is copied whole into the hand-over area
 * by the process that gives the session away, and copied back into a fresh block by the process that
 * takes it.
 */
#ifndef TSN_ASF_NET_SCBSAVE_H
#define TSN_ASF_NET_SCBSAVE_H

#include <stdint.h>

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace tsn::asf::net {

// Copies the length bytes of scb into the next room of area; 0, or -1 with the error set in st when
// there is no block or no room.
int32_t saveSessionBlock(const void *scb, int32_t length, opbuf *area, svcexec *st);

// Takes the next length bytes of area back into a block made by makeBlock, which becomes nc's session
// block, with the buffers of assoc set up again. Returns the block; nullptr, with the error set in st
// and nc left without a block, when there is no connection, nothing saved, no memory or no buffers.
void *restoreSessionBlock(netctx *nc, opbuf *area, int32_t length, void *(*makeBlock)(), alCS *assoc,
                          svcexec *st);

// Lets the descriptor of a saved connection stay open across the exec of the program that takes it
// over (keep), or closes it again at any later exec once taken over; descriptors 0 to 2 are left as
// they are. 0, or -1 when the descriptor's flags cannot be changed.
int keepAcrossExec(int fd, bool keep);

} // namespace tsn::asf::net

#endif // TSN_ASF_NET_SCBSAVE_H
