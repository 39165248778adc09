/* csm_xor.c - test module: every byte of every message is XORed with a key, the number in the global
 * parameters, in both directions. It has no handshake (no create or accept slot). Output buffers are the module's own and come back through slot 9. */
#include <stdlib.h>

#include "module_common.h"

static int g_key;

static int transform(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    if (in == NULL)
        return module_fail(st, -5002, "no input");
    csm_buffer *b = module_buffer(in->data, in->size);
    if (b == NULL)
        return module_fail(st, -5003, "no memory");
    unsigned char *p = (unsigned char *)b->data;
    for (uint32_t i = 0; i < b->size; ++i)
        p[i] ^= (unsigned char)g_key;
    *out = b;
    return module_result(st, CSM_RESULT_DONE);
}

static int terminate(void **mod, csm_status *st)
{
    (void)st;
    *mod = NULL;
    return 0;
}

int csm_init(void **mod, css_vect *services, csm_func_vec *fv, const char *global, int *flags, csm_status *st)
{
    (void)flags, (void)st;
    g_services = services;
    g_key = global != NULL ? atoi(global) : 0x5a;
    if (g_key == 0)
        g_key = 0x5a;
    *mod = &g_key;
    fv->terminate = terminate;
    fv->process_out = transform;
    fv->process_in = transform;
    fv->return_buffer = module_return_buffer;
    return 0;
}
