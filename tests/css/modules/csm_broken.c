/* csm_broken.c - test module that breaks the contract as its global parameters say: "v2" leaves its
 * function vector at version 2, "fail" fails its csm_init with -5006, "early" asks for input in its
 * create slot before anything was sent, "badresult" answers its create slot with result 9, "badcode"
 * fails every outgoing message with -5020 (outside the module range). */
#include <string.h>

#include "module_common.h"

static const char *g_mode = "";

static int create(void **conn, void *mod, csm_conn_info *info, csm_buffer *in, csm_buffer **out, int flags,
                  const char *params, csm_status *st)
{
    (void)conn, (void)mod, (void)info, (void)in, (void)out, (void)flags, (void)params;
    if (strcmp(g_mode, "early") == 0)
        return module_result(st, CSM_RESULT_NEED_INPUT);
    if (strcmp(g_mode, "badresult") == 0)
        return module_result(st, 9);
    return module_result(st, CSM_RESULT_DONE);
}

static int process_out(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn, (void)in, (void)out;
    return module_fail(st, -5020, "refused");
}

static int g_state;

int csm_init(void **mod, css_vect *services, csm_func_vec *fv, const char *global, int *flags, csm_status *st)
{
    (void)flags;
    g_services = services;
    static char mode[32];
    strncpy(mode, global != NULL ? global : "", sizeof mode - 1);
    g_mode = mode;
    if (strcmp(g_mode, "fail") == 0)
        return module_fail(st, -5006, "cannot start");
    if (strcmp(g_mode, "v2") == 0)
        fv->version = 2;
    *mod = &g_state;
    fv->create_context = create;
    if (strcmp(g_mode, "badcode") == 0)
        fv->process_out = process_out;
    fv->return_buffer = module_return_buffer;
    return 0;
}
