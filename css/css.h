/*
 * css.h - the communication support services: the concsm.cfg configuration (the library context of
 * module and cascade descriptors), the loading of modules, and the per-connection contexts through which
 * every message of a connection runs the modules' chain.
 *
 * Every call takes a css_status last and returns 0, or -1 with the status filled: code is a -14500
 * family code or a module code (-5013 to -5001, -5000 for any other module code), text its parameter.
 */
#ifndef TSN_CSS_CSS_H
#define TSN_CSS_CSS_H

#include "csm.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CSS_TEXT_LEN 256

/* Results of a successful processing call. */
#define CSS_RESULT_DONE       0   /* the message is through */
#define CSS_RESULT_MORE_OUT   1   /* call again: more output of the same message follows */
#define CSS_RESULT_MORE_IN    2   /* more input is needed before the message can continue */

/* Codes of this subsystem. */
#define CSS_E_CASCADE         (-14500)  /* more than one module in a context */
#define CSS_E_NOMEM           (-14501)  /* memory, or a csm option that does not start with a name */
#define CSS_E_NOCSM           (-14502)  /* the csm option names no module or cascade */
#define CSS_E_LOADLIB         (-14503)  /* the library cannot be opened */
#define CSS_E_VERSION         (-14504)  /* the module's function vector is not version 3 */
#define CSS_E_RESULT          (-14506)  /* a module result outside 1..5 */
#define CSS_E_ALLDISCONNECTED (-14507)
#define CSS_E_DISCONNECTED    (-14509)
#define CSS_E_NOOWNER         (-14510)
#define CSS_E_NOINIT          (-14511)  /* the library has no csm_init */
#define CSS_E_NOLIBRARY       (-14512)
#define CSS_E_EARLYINPUT      (-14513)  /* a module wants input during creation before anything was sent */
#define CSS_E_NONAME          (-14551)
#define CSS_E_NODONE          (-14562)
#define CSS_E_SEND            (-14563)
#define CSS_E_NOSEND          (-14564)
#define CSS_E_RECV            (-14565)
#define CSS_E_NORECV          (-14566)
#define CSS_E_DONE            (-14567)
#define CSS_E_NOLIBCTX        (-14571)
#define CSS_E_NOIO            (-14572)
#define CSS_E_DIRECTION       (-14573)
#define CSS_E_OPEN            (-14574)  /* concsm.cfg cannot be opened */
#define CSS_E_CONNPARAM       (-14575)
#define CSS_E_NOCONTEXT       (-14576)
#define CSS_E_NOTHANDED       (-14577)
#define CSS_E_BUFOWNER        (-14578)
#define CSS_E_LOCK            (-14579)
#define CSS_E_SYNTAX          (-14581)
#define CSS_E_REDEFINED       (-14582)
#define CSS_E_UNDEFINED       (-14583)
#define CSS_E_NOLIB           (-14584)
#define CSS_E_PARSE           (-14585)
#define CSS_E_UNNAMED         (-14586)
#define CSS_E_SELFCASCADE     (-14587)
#define CSS_E_LEAFNOLIB       (-14588)

typedef struct css_status {
    int  result;                /* CSS_RESULT_* after a successful call */
    int  code;
    int  modcode;               /* a module's own code, as it reported it */
    int  oserr;
    char text[CSS_TEXT_LEN];
} css_status;

typedef struct csslibctx csslibctx;
typedef struct csm_descr csm_descr;
typedef struct cssctx cssctx;

/* ---- Configuration (concsm.cfg) ---- */

/* Reads a line into buf (size bytes): the index of its last character after trailing newlines and
 * carriage returns are removed (0 also for an empty line), -1 at the end of the input, -2 for a line
 * that does not fit. */
typedef int (*css_line_reader)(void *arg, char *buf, int size);

/* The file access of css_init: open (a handle for reading, NULL when the file cannot be opened), read
 * line (a css_line_reader over the handle), close (0 or -1). cssio_init fills the table with the
 * functions below, over the C library's streams. */
typedef struct css_file_ops {
    void *(*open)(const char *path);
    int (*read_line)(void *handle, char *buf, int size);
    int (*close)(void *handle);
} css_file_ops;
void cssio_init(css_file_ops *ops);
void *css_ioopen(const char *path);
int css_ioread_line(void *handle, char *buf, int size);
int css_ioclose(void *handle);

int css_init(csslibctx **out, const char *path, css_status *st);
int css_terminate(csslibctx **ctx, css_status *st);
int css_compile_csm_list(csslibctx *ctx, css_line_reader reader, void *arg, css_status *st);
int css_verify_csm_list(csslibctx *ctx, css_status *st);
csm_descr *css_find_csm_descr(csslibctx *ctx, const char *name);

/* An empty library context (for css_compile_csm_list), and the caller kind that selects the library of
 * a "client=..., server=..." text ("rovanek" for the client library, "server"). */
csslibctx *css_libctx_new(void);
void css_set_caller_kind(const char *kind);

/* What a descriptor holds, for tests and the debugging aid. */
typedef struct css_descr_view {
    const char *name;
    const char *library;
    const char *global_params;
    const char *conn_params;
    int         members;         /* a cascade's member count; 0 for a module */
    int         load_state;      /* 0 not loaded, 1 loaded, 2 failed for good */
} css_descr_view;
int css_descr_count(const csslibctx *ctx);
int css_descr_at(const csslibctx *ctx, int index, css_descr_view *view);
/* The name of a cascade's member. */
const char *css_descr_member(const csslibctx *ctx, int index, int member);

/* Loads a module or cascade into a connection context (its module records join the chain before the
 * tail); option is the rest of the csm option text, whose strings become the modules' connection
 * parameters in order. 0 or -1. */
int css_load_csm(cssctx *ctx, csm_descr *descr, const char **option, css_status *st);
/* Opens a module's library and finds its csm_init: 0, or -1 with the status filled. */
int css_load_library(const char *path, csm_init_fn *init, css_status *st);
/* The same with the code as the result and the loader's text in errtext (errsize bytes): 0 or a code. */
int sys_load_library(const char *path, csm_init_fn *init, char *errtext, int errsize);
/* Takes the init function of a module linked into the program, by its exact name: 0, or -1 when the
 * program links none of that name (this system links none). */
int css_csm_static_link(csm_descr *descr);

/* ---- Errors ---- */

int css_err(css_status *st, int code, ...);
int css_csm_err(css_status *st, const csm_status *module);
int css_is_correct_csm_version(const csm_func_vec *fv);

/* ---- Contexts ---- */

/* The caller's I/O: done takes back a buffer that recv delivered (negative on failure); recv delivers the
 * next network message in a buffer of its own (negative on failure); send sends a buffer's bytes and
 * returns the number sent (negative on failure). */
typedef struct css_ioops {
    void *user;
    int (*done)(void *user, csm_buffer *buffer);
    int (*recv)(void *user, csm_buffer **out);
    int (*send)(void *user, csm_buffer *buffer);
} css_ioops;

int css_create_context(cssctx **out, csslibctx *lib, css_ioops *io, csm_conn_info *info, const char *option,
                       int flags, int *connflags, css_status *st);
int css_accept_context(cssctx **out, csslibctx *lib, css_ioops *io, csm_conn_info *info, const char *option,
                       int *connflags, css_status *st);
int css_process_out_message(cssctx *ctx, csm_buffer *in, csm_buffer **out, css_status *st);
int css_process_in_message(cssctx *ctx, csm_buffer *in, csm_buffer **out, css_status *st);
/* direction 0: a buffer from incoming processing, 1: from outgoing processing. */
int css_buffer_done(cssctx *ctx, csm_buffer *buffer, int direction, css_status *st);
int css_release_context(cssctx **ctx, css_status *st);
int css_abort_context(cssctx **ctx, void *abort_info, css_status *st);

/* The installation directory (RIRAVAROVIR, or the built-in one; always the built-in one in a set-user-id
 * or set-group-id program), which relative module paths are taken from. 0, or -1 when it does not fit. */
int css_install_dir(char *out, int size);

/* The services handed to modules. */
css_vect *css_services(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* TSN_CSS_CSS_H */
