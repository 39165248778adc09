/*
 * The SQLIDEBUG wire trace: every message buffer sent or received, as a readable hexadecimal dump
 * ("1[:name]") or as binary records ("2:name"), into a file per process named by the name, '_' and the
 * process id. A process that forks gets a file of its own; its parent's file shows a fork marker.
 *
 * The trace holds the whole SQLI stream, so its files are created exclusively (never following a link)
 * with mode 0600, and the secrets the client sends (PAM answers) appear masked.
 */
#ifndef TSN_SQLI_WIRETRACE_H
#define TSN_SQLI_WIRETRACE_H

#include <stdint.h>

#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

struct currpipe;

/* Trace modes. */
enum { SQDBG_OFF = 0, SQDBG_TEXT = 4, SQDBG_BINARY = 8 };

/* The trace mode of the process: non-zero while the trace is on. */
extern int16_t _sqdbg;

/* Reads SQLIDEBUG and opens the trace for the current process (once per process). */
void _sqdbgsetup(void);
/* Opens the trace file "name_pid" for process pid into table row (0 first, -1 a new row). 0 or -1. */
int open_sqdbgfile(const char *name, int32_t row, int32_t pid);
/* Creates the file "name_pid": its descriptor, or -1. With path given, *path receives the file's path
 * (allocated; the caller frees it). */
int fe_open_sqdbgfile(const char *name, int32_t pid, char **path);
/* Switches to the trace file of process pid, opening one (and marking the fork) in a new process. */
void change_sqdbg(int32_t pid, ostcb *os_block);
/* Writes the 8-byte time stamp of a binary record. */
void dump_tmstamp(void);
/* Traces a sent buffer (nothing for a count of 0 or less) and a received one. */
void dump_write_buffer(const void *bytes, int32_t count, ostcb *os_block, struct currpipe *pipe);
void dump_read_buffer(int32_t count, const void *bytes, ostcb *os_block, struct currpipe *pipe);
/* Pseudo-message of a connection statement: 0 CONNECT, 1 SET CONNECTION, 2 DISCONNECT. */
void trace_connect(int32_t statement, const char *target, const char *name, int32_t kind);
/* Keeps the protocol level for the files of forked processes (the level record 00 6E). */
void set_sqdbg_level(int16_t level);
/*
 * The next n bytes written to pipe are a secret (a PAM answer): the trace shows each as '*'. Call it
 * just before writing them; it does nothing while the trace is off.
 */
void _sqdbg_secret(struct currpipe *pipe, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
