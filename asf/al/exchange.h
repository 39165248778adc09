/*
 * One round trip of a connected association in one call: the message of the send buffer goes out, the
 * send buffer comes back for the next message, and the first message of the answer comes in. It does
 * what the send (6), send-buffer allocation (16) and receive (7) requests of ASF_Call do one after the
 * other, with the same outcomes in the status block, but finds the association and passes its state
 * check once. An association that is locked, traced or not plainly established takes the three requests.
 */
#ifndef ASF_AL_EXCHANGE_H
#define ASF_AL_EXCHANGE_H

#include <stdint.h>

#include "asf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How far an exchange came. */
enum {
    ASF_EXCHANGE_NONE = 0,     /* the message did not go: the status block holds the send's outcome */
    ASF_EXCHANGE_SENT = 1,     /* sent; no send buffer for the next message (the status says why) */
    ASF_EXCHANGE_RENEWED = 2,  /* sent and the next send buffer obtained; the receive failed */
    ASF_EXCHANGE_ANSWERED = 3  /* all three steps done */
};

typedef struct asfExchange {
    rscbufctl *send;      /* in: the association's send buffer, size the length of the message */
    rscbufctl *nextsend;  /* out: the send buffer for the next message */
    rscbufctl *reply;     /* out: the first buffer of the answer */
    int32_t    done;      /* out: ASF_EXCHANGE_* */
} asfExchange;

/* 0 when the answer came, else -1 with the failing step's outcome in the status block. */
int32_t ASF_Exchange(svcexec *status, asfExchange *exchange);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_AL_EXCHANGE_H */
