/* csm_script.c - test module whose answers follow a script in its global parameters, so that tests can
 * steer the cascade through any sequence of results. Words, separated by blanks:
 *   out=R,R,...      the results of successive process-output calls (then 1);
 *   rel=R,R,...      the results of successive release calls (then 1);
 *   create=R,R,...   the results of successive create calls (then 1);
 *   fail=N           every create call fails with module code N.
 * A result of 1 or 2 to a message hands out a copy of the input ("rest" without input), 3 and 4 hand
 * out "priv" for the peer, anything else hands out nothing. Incoming messages pass as copies. What the module was
 * called with is logged, and tests read the log through csm_test_log. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module_common.h"

typedef struct script {
    int results[3][16];
    int count[3];
    int next[3];
    int fail;
} script;

enum { kOut, kRel, kCreate };

static script g_script;
static char g_log[1024];

const char *csm_test_log(void);
const char *csm_test_log(void)
{
    return g_log;
}

static void note(const char *what, const csm_buffer *in, int result)
{
    size_t used = strlen(g_log);
    snprintf(g_log + used, sizeof g_log - used, "%s(%s)=%d ", what, in != NULL ? "in" : "-", result);
}

static int next_result(int which)
{
    script *s = &g_script;
    return s->next[which] < s->count[which] ? s->results[which][s->next[which]++] : CSM_RESULT_DONE;
}

static int answer(const char *what, int which, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    const int result = next_result(which);
    note(what, in, result);
    if ((result == CSM_RESULT_DONE || result == CSM_RESULT_DONE_MORE) && which == kOut)
        *out = in != NULL ? module_buffer(in->data, in->size) : module_buffer("rest", 4);
    else if (result == CSM_RESULT_OUT_IN || result == CSM_RESULT_OUT_MORE)
        *out = module_buffer("priv", 4);
    return module_result(st, result);
}

static int create(void **conn, void *mod, csm_conn_info *info, csm_buffer *in, csm_buffer **out, int flags,
                  const char *params, csm_status *st)
{
    (void)mod, (void)info, (void)flags, (void)params;
    *conn = &g_script;
    if (g_script.fail != 0) {
        note("create", in, g_script.fail);
        return module_fail(st, g_script.fail, "scripted failure");
    }
    return answer("create", kCreate, in, out, st);
}

static int process_out(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    return answer("out", kOut, in, out, st);
}

static int process_in(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    *out = in != NULL ? module_buffer(in->data, in->size) : NULL;
    return module_result(st, CSM_RESULT_DONE);
}

static int release(void **conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)conn;
    return answer("rel", kRel, in, out, st);
}

static int abort_ctx(void **conn, void *info, csm_status *st)
{
    (void)info, (void)st;
    note("abort", NULL, 0);
    *conn = NULL;
    return 0;
}

static void parse(const char *text)
{
    static const char *const keys[] = {"out=", "rel=", "create="};
    memset(&g_script, 0, sizeof g_script);
    for (const char *p = text; p != NULL && *p != '\0';) {
        while (*p == ' ')
            ++p;
        if (strncmp(p, "fail=", 5) == 0)
            g_script.fail = atoi(p + 5);
        for (int k = 0; k < 3; ++k) {
            if (strncmp(p, keys[k], strlen(keys[k])) != 0)
                continue;
            const char *q = p + strlen(keys[k]);
            while (g_script.count[k] < 16) {
                char *end = NULL;
                g_script.results[k][g_script.count[k]++] = (int)strtol(q, &end, 10);
                q = end;
                if (*q != ',')
                    break;
                ++q;
            }
        }
        p = strchr(p, ' ');
    }
}

int csm_init(void **mod, css_vect *services, csm_func_vec *fv, const char *global, int *flags, csm_status *st)
{
    (void)flags, (void)st;
    g_services = services;
    g_log[0] = '\0';
    parse(global);
    *mod = &g_script;
    fv->create_context = create;
    fv->process_out = process_out;
    fv->process_in = process_in;
    fv->release_context = release;
    fv->abort_context = abort_ctx;
    fv->return_buffer = module_return_buffer;
    return 0;
}
