/*
 * asfcss.h - the association layer's communication support glue: a support context per association
 * whose server entry names modules (its csm option), through which the presentation layer passes every
 * outgoing message before the session layer sends it and every incoming message after the session layer
 * received it. The modules' own traffic (handshakes, private exchanges) goes over the session layer too.
 *
 * Every call takes the caller's status block and works on the association in its `ascid`; it returns 0,
 * or -1 with `asfcode` set (the services' code, with their text in `errstr`), or with the positive
 * status 6 when an outgoing message is not yet completely sent (call again with the same buffer).
 */
#ifndef ASF_ASFCSS_ASFCSS_H
#define ASF_ASFCSS_ASFCSS_H

#include <stddef.h>
#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"
#include "csm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Failures are errnum:: numbers (errnums.h), -28081 ... -28087 the services' own. */

/* The support context of an association (made on creation or acceptance, kept in its presentation
 * part) and the services' status record. */
typedef struct asf_css_context asf_css_context;
struct css_status;

/* Memory of the glue, zero-filled, in memory class 1; asf_css_free gives -1 for NULL, else 0. */
void *asf_css_alloc(size_t size);
int32_t asf_css_free(void *p);
/* A new support context with every field empty and state 0 (made), or NULL when memory runs out. */
asf_css_context *asf_css_context_alloc(void);
/* Empties every field of a context and sets its state to 0; -1 for NULL. */
int32_t asf_css_context_init(asf_css_context *ctx);
/* Frees a context and what it holds (the services' context is released or aborted before); -1 for NULL. */
int32_t asf_css_context_free(asf_css_context *ctx);
/* Clears a status record before a call of the services; -1 for NULL. */
int32_t init_css_status(struct css_status *st);

/* The services' library context, read once per process (concsm.cfg: TESSARANCONCSMCFG, else
 * RIRAVAROVIR/etc/concsm.cfg). */
int32_t asf_css_init(svcexec *status);
int32_t asf_css_init_once(svcexec *status);
int32_t asf_css_terminate(svcexec *status);
int32_t is_css_library_initialized(void);

/* Client side: creates the association's context after the server's bind answer. */
int32_t asf_css_create_context(svcexec *status, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock,
                               asfAuth *peerAuth, asfPInfo *peer, asfBParms *peerBlock, const char *server,
                               const char *address, NSEntry *entry, const char *option, int32_t flags,
                               csm_conn_info *info);
/* Server side: accepts the peer's context after the bind answer was sent; info receives what an
 * authenticating module filled in. */
int32_t asf_css_accept_context(svcexec *status, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock,
                               asfAuth *peerAuth, asfPInfo *peer, asfBParms *peerBlock, const char *server,
                               const char *address, NSEntry *entry, const char *option, csm_conn_info *info);

int32_t asf_css_process_out_message(svcexec *status, rscbufctl *buf);
/* *out describes the application's data; it stays valid until the next incoming call. */
int32_t asf_css_process_in_message(svcexec *status, rscbufctl **out);
/* Receives a message of the direction that the modules leave alone. Session data that the module I/O
 * read together with a module message (the peer sends its first unprocessed message right after the
 * handshake) comes first; otherwise the session layer receives. */
int32_t asf_css_recv_unprocessed(svcexec *status, rscbufctl **out);
int32_t asf_css_release_context(svcexec *status);
int32_t asf_css_abort_context(svcexec *status);
/* Puts the caller's buffer back into the association's send slot. */
int32_t asf_css_free_send_buffer(svcexec *status, rscbufctl *buf);
/* Whether a received buffer may be freed: 0 when flag is 0 or the association has a support context. */
int32_t asf_css_free_recv_buffer(svcexec *status, int32_t flag);
/* Gives a buffer that processing handed out back to its module (direction 0 incoming, 1 outgoing). */
int32_t asf_css_buffer_done(svcexec *status, csm_buffer *buffer, int32_t direction);

int32_t is_css_context_established(svcexec *status);
int32_t is_css_processing_requested(const NSEntry *entry);
int32_t is_css_send_enabled(svcexec *status);
int32_t is_css_recv_enabled(svcexec *status);
const char *get_csm_conn_spec(const NSEntry *entry);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_ASFCSS_ASFCSS_H */
