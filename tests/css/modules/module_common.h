/* module_common.h - what the test modules share: the services the system handed over, and a count of
 * the buffers a module has handed out and not had back, which tests read through csm_test_outstanding.
 * A loopback test runs a client and a server context in two threads of one process over the same
 * module, so the count is changed atomically. */
#ifndef TSN_TEST_MODULE_COMMON_H
#define TSN_TEST_MODULE_COMMON_H

#include <stdatomic.h>
#include <string.h>

#include "csm.h"

static css_vect *g_services;
static atomic_int g_outstanding;

int csm_test_outstanding(void);
int csm_test_outstanding(void)
{
    return atomic_load(&g_outstanding);
}

/* A buffer of the module's own holding a copy of size bytes. */
static inline csm_buffer *module_buffer(const void *data, uint32_t size)
{
    csm_buffer *b = size != 0 ? g_services->buffers->csm_buffer_new_alloc(size) : g_services->buffers->csm_buffer_new();
    if (b == NULL)
        return NULL;
    if (size != 0 && data != NULL)
        memcpy(b->data, data, size);
    atomic_fetch_add(&g_outstanding, 1);
    return b;
}

static inline int module_return_buffer(void *conn, csm_buffer *b, csm_status *st)
{
    (void)conn;
    (void)st;
    g_services->buffers->csm_buffer_delete(b);
    atomic_fetch_sub(&g_outstanding, 1);
    return 0;
}

static inline int module_fail(csm_status *st, int code, const char *text)
{
    st->code = code;
    st->oserr = 0;
    strncpy(st->text, text, sizeof st->text - 1);
    return -1;
}

static inline int module_result(csm_status *st, int result)
{
    st->result = result;
    return 0;
}

#endif
