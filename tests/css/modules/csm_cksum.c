/* csm_cksum.c - test module: appends a four-byte sum of a message's bytes to every outgoing message, and
 * checks and strips it from every incoming one. A mismatch fails with the code in the global parameters
 * ("code=N", default -5001). "out-only" in the global parameters processes outgoing messages only. */
#include <stdlib.h>
#include <string.h>

#include "module_common.h"

static int g_mismatch = -5001;
static int g_outOnly;

/* Each step multiplies by 31 and adds a byte, wrapping at 32 bits, so the order of bytes counts.
   As 31 is odd, changing a single byte always changes the result. An empty message gives the start
   value, so its trailer is 12 34 56 78 in hex. */
static uint32_t sum(const unsigned char *p, uint32_t n)
{
    uint32_t s = 0x12345678u;
    for (uint32_t i = 0; i < n; ++i)
        s = s * 31u + p[i];
    return s;
}

static int process_out(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    csm_buffer *b = module_buffer(NULL, in->size + 4);
    if (b == NULL)
        return module_fail(st, -5003, "no memory");
    unsigned char *p = (unsigned char *)b->data;
    memcpy(p, in->data, in->size);
    const uint32_t s = sum(p, in->size);
    /* The sum goes out high byte first, whatever the host's byte order; process_in must put it
       together in the same order. */
    p[in->size] = (unsigned char)(s >> 24);
    p[in->size + 1] = (unsigned char)(s >> 16);
    p[in->size + 2] = (unsigned char)(s >> 8);
    p[in->size + 3] = (unsigned char)s;
    *out = b;
    return module_result(st, CSM_RESULT_DONE);
}

static int process_in(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    const unsigned char *p = (const unsigned char *)in->data;
    /* This must come before the subtraction: sizes are unsigned, and 3 - 4 would give 4294967295.
       Exactly 4 bytes is valid and yields an empty message. */
    if (in->size < 4)
        return module_fail(st, g_mismatch, "message too short for its checksum");
    const uint32_t n = in->size - 4;
    const uint32_t s = sum(p, n);
    const uint32_t got = (uint32_t)p[n] << 24 | (uint32_t)p[n + 1] << 16 | (uint32_t)p[n + 2] << 8 | p[n + 3];
    /* The check comes before the allocation, so a rejected message leaves no buffer to give back. */
    if (s != got)
        return module_fail(st, g_mismatch, "checksum mismatch");
    csm_buffer *b = module_buffer(p, n);
    if (b == NULL)
        return module_fail(st, -5003, "no memory");
    *out = b;
    return module_result(st, CSM_RESULT_DONE);
}

static int conn_flags(void *conn, int *flags, csm_status *st)
{
    (void)conn, (void)st;
    *flags = g_outOnly ? CSM_CONN_OUTGOING : CSM_CONN_OUTGOING | CSM_CONN_INCOMING;
    return 0;
}

int csm_init(void **mod, css_vect *services, csm_func_vec *fv, const char *global, int *flags, csm_status *st)
{
    (void)flags, (void)st;
    g_services = services;
    const char *code = global != NULL ? strstr(global, "code=") : NULL;
    /* Skips the five characters of "code=", so "code=-5010" gives -5010. */
    if (code != NULL)
        g_mismatch = atoi(code + 5);
    g_outOnly = global != NULL && strstr(global, "out-only") != NULL;
    *mod = NULL;
    fv->conn_flags = conn_flags;
    fv->process_out = process_out;
    fv->process_in = process_in;
    fv->return_buffer = module_return_buffer;
    return 0;
}
