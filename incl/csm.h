/*
 * csm.h - the contract between the communication support services and a communication support module
 * (a shared library named in concsm.cfg that transforms the messages of a connection).
 *
 * A module exports one function, csm_init. The system calls it once per process, when the first
 * connection uses the module, with the services it may call (css_vect) and a function vector to fill
 * (csm_func_vec, interface version 3). Every slot returns 0 on success, with the module's result code in
 * its csm_status, or non-zero with the status filled (a code from -5013 to -5001; -5008 means that the
 * peer has disconnected).
 */
#ifndef TSN_CSM_H
#define TSN_CSM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CSM_FUNC_VEC_VERSION  3
#define CSS_VECT_VERSION      1
#define CSM_STATUS_TEXT_LEN   256

/* A module's result codes, in csm_status.result after a successful slot call. */
#define CSM_RESULT_DONE        1  /* finished, nothing (more) to send */
#define CSM_RESULT_DONE_MORE   2  /* finished, and what was received holds more for the application */
#define CSM_RESULT_OUT_IN      3  /* output is ready, input is expected next */
#define CSM_RESULT_OUT_MORE    4  /* output is ready, more output follows */
#define CSM_RESULT_NEED_INPUT  5  /* input is needed, nothing produced */

/* The range of a module's own error codes. */
#define CSM_E_FIRST         (-5013)
#define CSM_E_LAST          (-5001)
#define CSM_E_DISCONNECTED  (-5008)
#define CSM_E_OTHER         (-5000)

/* Connection flags (slot 2): which directions the module processes. */
#define CSM_CONN_OUTGOING  0x1
#define CSM_CONN_INCOMING  0x2

typedef struct csm_status {
    int  result;                        /* 1 to 5; 1 before the first call */
    int  code;
    int  oserr;
    char text[CSM_STATUS_TEXT_LEN];
} csm_status;

typedef struct csm_buffer {
    void    *data;
    uint32_t size;
} csm_buffer;

typedef struct css_service_methods {
    void *(*css_malloc)(size_t size);              /* zero-filled */
    int   (*css_free)(void *p);                    /* -1 for NULL, else 0 */
    void *(*css_realloc)(void *p, size_t size);
    void *(*css_surrender)(void *buffer);          /* returns its argument */
} css_service_methods;

typedef struct csm_buffer_methods {
    csm_buffer *(*csm_buffer_new)(void);
    csm_buffer *(*csm_buffer_new_alloc)(uint32_t size);
    void       *(*csm_buffer_alloc)(csm_buffer *buffer, uint32_t size);
    void        (*csm_buffer_init)(csm_buffer *buffer);
    void        (*csm_buffer_free)(csm_buffer *buffer);
    void        (*csm_buffer_delete)(csm_buffer *buffer);
} csm_buffer_methods;

typedef struct css_vect {
    int                  version;          /* CSS_VECT_VERSION */
    css_service_methods *services;
    csm_buffer_methods  *buffers;
} css_vect;

/* Functions of the system that a module may call (reached through the connection information). */
typedef struct csm_import_fv {
    int (*chkinternet)(const char *user, const char *password, const char *host, int trust, int *uid, int *gid,
                       char *home, int check);
    int (*getmsg)(int msgnum, char *buffer, short size);
} csm_import_fv;

#define CSM_USER_NAME_LEN 260

/* The connection information handed to the create and accept slots, valid during that call only. The
 * records of the connect exchange are the association layer's own (asf.h); an accepting module that
 * authenticated the user fills the four fields after them. */
typedef struct csm_conn_info {
    void          *auth;          /* the identity this side presents, or the one received */
    void          *bparms;        /* this side's service block */
    int            reserved1;
    void          *pinfo;         /* this process's information */
    void          *peer_auth;     /* the identity in the peer's service block */
    void          *peer_bparms;
    int            reserved2;
    void          *peer_pinfo;
    const char    *server;        /* the server name */
    void          *address;       /* the server address record */
    void          *entry;         /* the server entry */
    int            authenticated; /* set by an accepting module that authenticated the user */
    int            uid;
    int            gid;
    char           user[CSM_USER_NAME_LEN];
    csm_import_fv *imports;
} csm_conn_info;

typedef struct csm_func_vec {
    int version;   /* preset to CSM_FUNC_VEC_VERSION; a module that leaves another value is refused */
    int (*terminate)(void **module_state, csm_status *st);
    int (*conn_flags)(void *conn_state, int *flags, csm_status *st);
    int (*create_context)(void **conn_state, void *module_state, csm_conn_info *info, csm_buffer *in,
                          csm_buffer **out, int flags, const char *conn_params, csm_status *st);
    int (*accept_context)(void **conn_state, void *module_state, csm_conn_info *info, csm_buffer *in,
                          csm_buffer **out, const char *conn_params, csm_status *st);
    int (*process_out)(void *conn_state, csm_buffer *in, csm_buffer **out, csm_status *st);
    int (*process_in)(void *conn_state, csm_buffer *in, csm_buffer **out, csm_status *st);
    int (*release_context)(void **conn_state, csm_buffer *in, csm_buffer **out, csm_status *st);
    int (*abort_context)(void **conn_state, void *abort_info, csm_status *st);
    int (*return_buffer)(void *conn_state, csm_buffer *buffer, csm_status *st);
} csm_func_vec;

/* The one symbol a module exports. */
typedef int (*csm_init_fn)(void **module_state, css_vect *services, csm_func_vec *fv, const char *global_params,
                           int *module_flags, csm_status *st);
int csm_init(void **module_state, css_vect *services, csm_func_vec *fv, const char *global_params,
             int *module_flags, csm_status *st);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* TSN_CSM_H */
