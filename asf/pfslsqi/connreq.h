/*
 * connreq.h - the connection request and its response: records and codecs of the connect exchange.
 *
 * When an association is opened its first message is the connection request: which program the server
 * runs for the client, who the user is, what is asked (open, create or list databases...), the client's
 * environment variables, process identity and machine format, and the options of the chosen entry. The
 * server answers with the same kind of block. Three encodings exist:
 *
 *  - the binary form: 16-bit codes and tagged items (request code 100, block, end code 127);
 *  - the ASCII form: blank-separated words, " :" and a binary block written as six-bit text (requests
 *    only, for servers that start a program with an argument list);
 *  - the old response form, for peers below presentation level 60.
 *
 * All integers are big-endian. A string of this exchange is a 16-bit length counting the terminating NUL,
 * then the bytes with the NUL, never padded; a null string is the length 0 alone.
 *
 * The Part-level codecs (ascBinary, ascOptBin, ascString, ascScatter, asc50resp) take the status block,
 * a direction (ASC_BUILD or ASC_DECODE) and a buffer cursor that they advance; they return 0, or -1 with
 * `asfcode` set. Building reads the caller's records; decoding allocates new ones. The whole-message
 * routines below them (ascBuildRequest, ascDecodeRequest, ascBuildResponse, ascDecodeResponse) are what
 * the presentation services call.
 *
 * Decoded records: every record and every text is a separate allocation of meAlloc in memory class 1,
 * freed with the ascFree* routines here (the association services' frBParms, frReq, frResp, frSqlEnv and
 * frPInfo are these). A decoder checks every length against the bytes received and every string's
 * terminating NUL; what it cannot read is malformed (-408), never read past.
 *
 * Identity stated by a peer: the user and group ids of a received process item are what the peer claims
 * about itself. The decoder stores them as `uid` and `gid` and leaves the authenticated identity
 * (`authuid`, `authgid`, `authname`) unknown; only the accepting side's authentication check may set it.
 */
#ifndef ASF_PFSLSQI_CONNREQ_H
#define ASF_PFSLSQI_CONNREQ_H

#include <stdint.h>

#include "asf.h"
#include "asf/al/alcs.h"
#include "envtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codec directions. */
#define ASC_BUILD  1
#define ASC_DECODE 2

/* Message codes and item tags. */
#define ASC_CODE_REQUEST   100   /* binary request, or final answer */
#define ASC_CODE_BIND      110   /* bind answer: the exchange continues */
#define ASC_CODE_FINAL     111   /* final answer after a bind answer: status word, block */
#define ASC_CODE_END       127   /* ends the items of a block */
#define ASC_TAG_BLOCK      101   /* start of a binary block */
#define ASC_TAG_STATUS     102   /* response record of form 2 */
#define ASC_TAG_LIST       103   /* response record of form 1 */
#define ASC_TAG_REQUEST    104   /* request record */
#define ASC_TAG_OPAQUE     105   /* opaque request bytes */
#define ASC_TAG_ENV        106   /* environment variables */
#define ASC_TAG_PROCESS    107   /* process information */
#define ASC_TAG_SERVICE    108   /* service block */
#define ASC_TAG_SCATTER    109   /* start of the encoded block of the ASCII form */
#define ASC_TAG_IDENTITY   116   /* claimed user and group ids */

/* Request forms (the session layer's form bits) and the largest request. */
#define ASC_FORM_TEXT      256
#define ASC_FORM_BINARY    512
#define ASC_REQBUF_SIZE    2056  /* a request or response, codes included */
#define ASC_WORDS_SIZE     512   /* the request words of the ASCII form, NUL included */

/* Presentation levels. */
#define ASC_LEVEL_DEFAULT  61
#define ASC_LEVEL_BINARY   60    /* below it a peer gets the old response form */
#define ASC_LEVEL_ASCIIDEF 50    /* service-block level of an ASCII request without an encoded block */

/* Program names of the ASCII form. */
#define ASC_PROG_SERVER    "vadidez"   /* the database server */
#define ASC_PROG_OWNCLIENT "srvtsnx"   /* the server's own client */

/* Request kinds of a request record, named by the option letter of their ASCII word. */
enum {
    ASC_REQ_C = 1,     /* "-c" database, second text, log words */
    ASC_REQ_D = 2,     /* "-d" database ["-e"] */
    ASC_REQ_S = 3,     /* "-s" database, "-", log words */
    ASC_REQ_N = 4,     /* "-n" database ["-a", "-l" or "-n"] */
    ASC_REQ_R = 5,     /* "-r" database */
    ASC_REQ_P = 6,     /* "-p": no database */
    ASC_REQ_L = 7,     /* "-l" text: a list answer */
    ASC_REQ_T = 8,     /* "-t" (received only) */
    ASC_REQ_V = 9,     /* "-V" (received only) */
    ASC_REQ_X = 10,    /* "-x" */
    ASC_REQ_CONNECT = 11 /* an ordinary connection: "-d" database, or "-p" without one; received as "-X" */
};

/* Request flags of a request record; the log and option flags are named by their ASCII word. */
enum {
    ASC_RF_NAME = 0x1,     /* database given by name (no "/") */
    ASC_RF_PATH = 0x2,     /* database given by path */
    ASC_RF_E = 0x4,        /* "-e" */
    ASC_RF_GR = 0x10,      /* "-gr" instead of "-g" */
    ASC_RF_N = 0x40,       /* "-n" */
    ASC_RF_L = 0x80,       /* "-l" */
    ASC_RF_B = 0x800,      /* "-b" */
    ASC_RF_A = 0x1000000   /* "-a" */
};

/* Float-format codes of the peer data format. */
enum { ASC_FMT_IEEEM = 0, ASC_FMT_NONE = 1, ASC_FMT_OTHER = 16 };

/* Failures are errnum:: numbers (errnums.h) in asfcode. */

/* Buffer cursor of the codecs: the next byte and the bytes left; advanced as bytes are written or read.
 * Decoders never write through it. */
typedef struct asccur {
    char    *p;
    int32_t  left;
} asccur;

/* The peer's data format, filled when a request or response is decoded. */
typedef struct asfPeerFmt {
    int32_t width[3];   /* 16 each */
    int32_t fltfmt;     /* ASC_FMT_* */
    int32_t fltcopy;    /* the copy that the ASCII decoder sets */
    int32_t zero;
} asfPeerFmt;

/* An environment received in a connect exchange: owned names and values. */
struct asfSqlEnv {
    int32_t  count;
    char   **names;
    char   **values;
};

/* One decoded connect message. */
typedef struct ascMessage {
    int32_t     code;       /* 100, 110, 111; 0 the old form; ASC_FORM_TEXT an ASCII request */
    int32_t     status;     /* 111: the answer's status word (0 accepted) */
    int32_t     preslevel;  /* presentation level the peer sent (0: none) */
    asfBParms  *bparms;     /* the peer's service block */
    asfConKind *conkind;    /* request record (form 1), opaque bytes (-1) or response record (2); or null */
    asfSqlEnv  *env;        /* environment, or null */
    asfPeerFmt  fmt;
} ascMessage;

/* ---------------------------------------------------------------------------------------------------
 * Whole messages
 * ------------------------------------------------------------------------------------------------- */

/* Builds a connection request into buf (size bytes): form ASC_FORM_BINARY writes 100, the binary block
 * and 127; ASC_FORM_TEXT the ASCII form with its closing NUL. preslevel -1 means 61. *len gets the
 * length written. 0, or -1 with asfcode set (-1 when the binary form does not fit, -406 when the ASCII
 * form does not, -25563 or -27003 for a connection kind that cannot be encoded). */
int32_t ascBuildRequest(svcexec *st, int32_t form, char *buf, int32_t size, int32_t *len, int32_t preslevel,
                        const asfBParms *bparms, const asfConKind *conkind, const struct evlist *evl,
                        const asfPInfo *pinfo);

/* Decodes a received connection request of len bytes: code 100 with a binary block, or the ASCII form
 * (recognised by its first word, a program name). Fills *out (records allocated) and *pinfo (reset to
 * unknown first, may be null). 0, or -1 with -408 (malformed) or -406 (memory); nothing is left
 * allocated on failure. */
int32_t ascDecodeRequest(svcexec *st, const char *buf, int32_t len, ascMessage *out, asfPInfo *pinfo);

/* Builds a response: code 100 or 110 writes the code, the block and 127; code 111 also the status word
 * after the code; code 0 writes the old form for request kind reqkind (asc50resp). */
int32_t ascBuildResponse(svcexec *st, int32_t code, int32_t status, int32_t reqkind, char *buf, int32_t size,
                         int32_t *len, int32_t preslevel, const asfBParms *bparms, const asfConKind *conkind,
                         const struct evlist *evl, const asfPInfo *pinfo);

/* Decodes a response to a request of kind reqkind: 100, 110 or 111 with their blocks, anything else (or
 * fewer than 2 bytes) in the old form. asfcode becomes 7 for an old-form answer that ends the
 * association (a list or a refusal), with a refusal's error code in oserr. 0, or -1 with -408 or -406. */
int32_t ascDecodeResponse(svcexec *st, int32_t reqkind, const char *buf, int32_t len, ascMessage *out,
                          asfPInfo *pinfo);

/* How n received bytes start: 1 as an ASCII request does (a program name of 1 to 11 ASCII letters,
 * digits or '_', then a blank); 0 when more bytes may still make them one; -1 when they cannot. */
int32_t ascIsTextRequest(const char *data, int32_t n);

/* Frees the records of a decoded message and clears it. */
void ascFreeMessage(ascMessage *msg);

/* ---------------------------------------------------------------------------------------------------
 * The codecs. Build reads *preslevel (null or -1: 61), *bparms, *conkind, evl and pinfo (null: no
 * process items); decode stores new records into *bparms, *conkind, *env and fills *pinfo and *fmt.
 * ------------------------------------------------------------------------------------------------- */

/* The binary block: tag 101, level, machine format, tag 108 and the service block, the option items.
 * The end code 127 is the caller's to write, and is left for the caller to consume when decoding. */
int32_t ascBinary(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms,
                  asfConKind **conkind, const struct evlist *evl, asfSqlEnv **env, asfPInfo *pinfo,
                  asfPeerFmt *fmt);

/* The option items: connection kind (104, 105, 102 or 103), environment (106), process (107) and ids
 * (116). Decoding stops in front of 127 and skips unknown tags by their 16-bit length. */
int32_t ascOptBin(svcexec *st, int32_t dir, asccur *cur, asfConKind **conkind, const struct evlist *evl,
                  asfSqlEnv **env, asfPInfo *pinfo);

/* The ASCII form. Build: the words, " :", the encoded block and a NUL (the connection kind must be of
 * form 1). Decode: cur holds the whole received text with its NUL. */
int32_t ascString(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms,
                  asfConKind **conkind, const struct evlist *evl, asfSqlEnv **env, asfPInfo *pinfo,
                  asfPeerFmt *fmt);

/* The encoded block of the ASCII form, as six-bit text. Build writes the text. Decode reads cur->left
 * characters: a block of tag 109 gives the service block's fixed fields, a request record of form 1
 * (kind, flags, server name) and the process items; a block of tag 101 is a whole binary block. */
int32_t ascScatter(svcexec *st, int32_t dir, asccur *cur, int32_t *preslevel, asfBParms **bparms,
                   asfConKind **conkind, asfSqlEnv **env, asfPInfo *pinfo, asfPeerFmt *fmt);

/* The old response form, for a request of kind reqkind. Build needs a response record (form 2 of the
 * connection kind; else -25569). Decode makes up the peer's service block ("srvtsnx", level 0). */
int32_t asc50resp(svcexec *st, int32_t dir, asccur *cur, int32_t reqkind, int32_t *preslevel,
                  asfBParms **bparms, asfConKind **conkind, asfSqlEnv **env, asfPInfo *pinfo,
                  asfPeerFmt *fmt);

/* ---------------------------------------------------------------------------------------------------
 * Helpers of the ASCII form
 * ------------------------------------------------------------------------------------------------- */

/* Writes the words "vadidez", user, password word ("-p" and the password, or empty without one),
 * version, the request words and "-fIEEEM", blank-separated, then the environment words. 0, or -1 with
 * -406 when they do not fit. */
int32_t build50aros(svcexec *st, asccur *cur, const asfBParms *bparms, const asfAuth *auth,
                    const char *reqwords, const struct evlist *evl);

/* Appends " name=value" (nothing for TESSARANSERVER or a missing name or value); -1 when it does not fit
 * in the cursor's room (one byte is kept for the closing NUL). */
int32_t _ienvcat(asccur *cur, const char *name, const char *value);

/* 1 when the connect parameters need the binary form, 0 when the ASCII form can carry them: a user name
 * and version that are given and hold no blank or newline, a password without them, request texts
 * without them, and no environment name or value with a blank, a newline or "=". */
int32_t needAscBinary(const asfConParms *parms);

/* Splits a received text in place at blanks and newlines (a run counts as one separator) into at most
 * maxwords words; the word count, or -1 when the text does not end with its NUL at byte len - 1 or has
 * more words than maxwords. */
int32_t parse_request(char *text, int32_t len, char **words, int32_t maxwords);

/* Fills a request record from the request option word words[0] and the words after it (count in all).
 * For the database kinds the server name is this server's own (the connection manager's attribute 7 of
 * the status block's association). 0, or -1 with -408 (unknown letter, missing word) or -406. */
int32_t pfchkarg4(svcexec *st, asfReqRec *rec, int32_t count, char **words);

/* ---------------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------------- */

/* Free a decoded record with all its texts and arrays; null is accepted. */
void ascFreeBParms(asfBParms *bparms);
void ascFreeConKind(asfConKind *conkind);
void ascFreeSqlEnv(asfSqlEnv *env);
/* Frees the host, terminal and directory texts of a process record and clears them; the record stays. */
void ascFreePInfoTexts(asfPInfo *pinfo);
/* Sets a process record to unknown: ids and authenticated ids -1, texts null, kind word 0 (the texts
 * are not freed; the authenticated name is left to the check that set it). */
void ascPInfoUnknown(asfPInfo *pinfo);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(asfPeerFmt) == 24, "peer data format: six 32-bit words");
#endif

#endif /* ASF_PFSLSQI_CONNREQ_H */
