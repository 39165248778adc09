/* csm_hello.c - test module with a handshake: the client's create slot sends "HELLO" and expects "OK";
 * the server's accept slot answers "OK" (output with more to follow, then done). Connection parameters:
 *   "ping"   the client's first outgoing message is held back for a private exchange: "PING" goes out,
 *            the peer's module answers "PONG", and only then does the message leave;
 *   "note"   every outgoing message is preceded by a private "NOTE" (output with more to follow), which
 *            the peer's module drops;
 *   "greet"  the accept slot answers "OK+" and then "WELCOME": the client's create ends at "OK+" with
 *            handshake input still to come, and its module drops the "WELCOME" that arrives before the
 *            first incoming message;
 *   "oneway" the module processes only what the client sends: the client's side marks each outgoing
 *            message with a trailing '#', the server's side checks and strips it; the other direction
 *            is none of its business;
 *   "oneway-late" the same, and the client's create waits a while after its "HELLO" before it reads the
 *            answer, so that the answer and the server's first unprocessed message arrive together. */
#include <pthread.h>
#include <time.h>
#include <stdlib.h>
#include <string.h>

#include "module_common.h"

typedef struct hello_conn {
    int ping;
    int note;
    int greet;
    int oneway;
    int late;           /* the client's create has yet to wait before reading the answer */
    int server;         /* the context was accepted */
    int pinged;
    int noted;
    int answered;
    int welcome;        /* the client waits for the "WELCOME" of a greeting server */
    csm_buffer *held;
    void *owner;        /* the module state of the library context that made it */
    struct hello_conn *next;
} hello_conn;

/* Every live connection state: a creation that the system fails is dropped without a call to the
 * module, whose terminate slot then frees what is left of its library context's connections. */
static hello_conn *g_conns;
static pthread_mutex_t g_conns_lock = PTHREAD_MUTEX_INITIALIZER;

/* The server's address as the connection information carries it: its kind and its text. */
typedef struct address_record {
    int kind;
    char text[400];
} address_record;

/* A connection made through the association layer names its server by an address record of a text
 * address ("host|service|protocol"); the in-process tests pass no connection information. */
static int address_ok(const csm_conn_info *info)
{
    const address_record *a = info != NULL ? (const address_record *)info->address : NULL;
    return a == NULL || (a->kind == 1 && strchr(a->text, '|') != NULL);
}

static int starts(const csm_buffer *b, const char *text)
{
    return b != NULL && b->size >= strlen(text) && memcmp(b->data, text, strlen(text)) == 0;
}

static int is(const csm_buffer *b, const char *text)
{
    return starts(b, text) && b->size == strlen(text);
}

static hello_conn *new_conn(void *owner, const char *params)
{
    hello_conn *c = (hello_conn *)g_services->services->css_malloc(sizeof *c);
    if (c != NULL) {
        c->owner = owner;
        pthread_mutex_lock(&g_conns_lock);
        c->next = g_conns;
        g_conns = c;
        pthread_mutex_unlock(&g_conns_lock);
    }
    if (c != NULL && params != NULL) {
        c->ping = strcmp(params, "ping") == 0;
        c->note = strcmp(params, "note") == 0;
        c->greet = strcmp(params, "greet") == 0;
        c->oneway = strncmp(params, "oneway", 6) == 0;
        c->late = strcmp(params, "oneway-late") == 0;
    }
    return c;
}

static int emit(csm_buffer **out, const char *text, csm_status *st, int result)
{
    *out = module_buffer(text, (uint32_t)strlen(text));
    return *out != NULL ? module_result(st, result) : module_fail(st, -5003, "no memory");
}

static int create(void **conn, void *mod, csm_conn_info *info, csm_buffer *in, csm_buffer **out, int flags,
                  const char *params, csm_status *st)
{
    (void)flags;
    if (!address_ok(info))
        return module_fail(st, -5004, "no address record");
    if (*conn == NULL) {
        if ((*conn = new_conn(mod, params)) == NULL)
            return module_fail(st, -5003, "no memory");
        return emit(out, "HELLO", st, ((hello_conn *)*conn)->late ? CSM_RESULT_OUT_MORE : CSM_RESULT_OUT_IN);
    }
    if (((hello_conn *)*conn)->late) {
        const struct timespec pause = {0, 300 * 1000 * 1000};
        ((hello_conn *)*conn)->late = 0;
        nanosleep(&pause, NULL);
        return module_result(st, CSM_RESULT_NEED_INPUT);
    }
    if (!starts(in, "OK"))
        return module_fail(st, -5004, "the peer did not answer the greeting");
    if (in->size == 2)
        return module_result(st, CSM_RESULT_DONE);
    /* More of the handshake follows, before the first message. */
    ((hello_conn *)*conn)->welcome = 1;
    return module_result(st, CSM_RESULT_DONE_MORE);
}

static int accept_ctx(void **conn, void *mod, csm_conn_info *info, csm_buffer *in, csm_buffer **out,
                      const char *params, csm_status *st)
{
    if (!address_ok(info))
        return module_fail(st, -5004, "no address record");
    if (*conn == NULL) {
        if (!is(in, "HELLO"))
            return module_fail(st, -5004, "no greeting");
        if ((*conn = new_conn(mod, params)) == NULL)
            return module_fail(st, -5003, "no memory");
        ((hello_conn *)*conn)->server = 1;
        return emit(out, ((hello_conn *)*conn)->greet ? "OK+" : "OK", st, CSM_RESULT_OUT_MORE);
    }
    if (((hello_conn *)*conn)->greet) {
        ((hello_conn *)*conn)->greet = 0;
        return emit(out, "WELCOME", st, CSM_RESULT_OUT_MORE);
    }
    return module_result(st, CSM_RESULT_DONE);
}

static int process_out(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    hello_conn *c = (hello_conn *)conn;
    if (c->held != NULL) {
        if (!is(in, "PONG"))
            return module_fail(st, -5004, "no answer to the ping");
        *out = c->held;
        c->held = NULL;
        return module_result(st, CSM_RESULT_DONE);
    }
    if (c->ping && !c->pinged) {
        c->pinged = 1;
        c->held = module_buffer(in->data, in->size);
        return emit(out, "PING", st, CSM_RESULT_OUT_IN);
    }
    if (c->note && !c->noted) {
        c->noted = 1;
        return emit(out, "NOTE", st, CSM_RESULT_OUT_MORE);
    }
    c->noted = 0;
    *out = module_buffer(NULL, in->size + (c->oneway ? 1 : 0));
    if (*out == NULL)
        return module_fail(st, -5003, "no memory");
    if (in->size != 0)
        memcpy((*out)->data, in->data, in->size);
    if (c->oneway)
        ((char *)(*out)->data)[in->size] = '#';
    return module_result(st, CSM_RESULT_DONE);
}

static int process_in(void *conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    hello_conn *c = (hello_conn *)conn;
    if (c->welcome) {
        if (in != NULL && !is(in, "WELCOME"))
            return module_fail(st, -5004, "no welcome");
        c->welcome = in == NULL;
        return module_result(st, CSM_RESULT_NEED_INPUT);
    }
    if (c->answered == 1) {
        c->answered = 2;
        return module_result(st, CSM_RESULT_NEED_INPUT);
    }
    if (is(in, "PING") && c->answered == 0) {
        c->answered = 1;
        return emit(out, "PONG", st, CSM_RESULT_OUT_MORE);
    }
    if (is(in, "NOTE"))
        return module_result(st, CSM_RESULT_NEED_INPUT);
    if (in == NULL)
        return module_fail(st, -5004, "nothing to process");
    if (c->oneway && (in->size == 0 || ((const char *)in->data)[in->size - 1] != '#'))
        return module_fail(st, -5004, "an unmarked message");
    *out = module_buffer(in->data, in->size - (c->oneway ? 1 : 0));
    return module_result(st, CSM_RESULT_DONE);
}

/* A one-way context processes the client's messages only: outgoing on the client, incoming on the server. */
static int conn_flags(void *conn, int *flags, csm_status *st)
{
    const hello_conn *c = (const hello_conn *)conn;
    (void)st;
    *flags = c == NULL || !c->oneway ? CSM_CONN_OUTGOING | CSM_CONN_INCOMING
                                      : c->server ? CSM_CONN_INCOMING : CSM_CONN_OUTGOING;
    return 0;
}

static void free_conn(void **conn)
{
    hello_conn *c = (hello_conn *)*conn;
    *conn = NULL;
    if (c == NULL)
        return;
    pthread_mutex_lock(&g_conns_lock);
    for (hello_conn **p = &g_conns; *p != NULL; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            break;
        }
    pthread_mutex_unlock(&g_conns_lock);
    if (c->held != NULL)
        module_return_buffer(c, c->held, NULL);
    g_services->services->css_free(c);
}

static int terminate(void **mod, csm_status *st)
{
    (void)st;
    for (;;) {
        pthread_mutex_lock(&g_conns_lock);
        hello_conn *c = g_conns;
        while (c != NULL && c->owner != *mod)
            c = c->next;
        pthread_mutex_unlock(&g_conns_lock);
        if (c == NULL)
            break;
        void *conn = c;
        free_conn(&conn);
    }
    g_services->services->css_free(*mod);
    *mod = NULL;
    return 0;
}

static int release(void **conn, csm_buffer *in, csm_buffer **out, csm_status *st)
{
    (void)in, (void)out;
    free_conn(conn);
    return module_result(st, CSM_RESULT_DONE);
}

static int abort_ctx(void **conn, void *info, csm_status *st)
{
    (void)info, (void)st;
    free_conn(conn);
    return 0;
}

int csm_init(void **mod, css_vect *services, csm_func_vec *fv, const char *global, int *flags, csm_status *st)
{
    (void)global, (void)flags, (void)st;
    g_services = services;
    *mod = services->services->css_malloc(1);
    fv->terminate = terminate;
    fv->create_context = create;
    fv->accept_context = accept_ctx;
    fv->process_out = process_out;
    fv->process_in = process_in;
    fv->conn_flags = conn_flags;
    fv->release_context = release;
    fv->abort_context = abort_ctx;
    fv->return_buffer = module_return_buffer;
    return 0;
}
