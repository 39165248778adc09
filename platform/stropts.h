/*
 * Stream pipes on this machine: whole messages with a high-priority kind, carried over local sockets.
 *
 * Linux has no STREAMS, so a stream pipe here is an AF_UNIX SOCK_SEQPACKET connection. The socket keeps
 * each message whole and reports the peer's close as an empty read; every message starts with one kind
 * byte of our own (ordinary or high-priority), because such sockets carry no out-of-band data. A server
 * publishes a stream pipe at a path (as a pipe with a unique connection per opener is published under
 * a name); each open of that path gets a connection of its own.
 *
 * Every call returns -1 with errno set on failure.
 */
#ifndef TSN_PLATFORM_STROPTS_H
#define TSN_PLATFORM_STROPTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One part of a message: room (maxlen), bytes used (len, -1 for an absent part) and the bytes. */
struct tsn_strbuf {
    int   maxlen;
    int   len;
    char *buf;
};

/* Message kinds of tsn_putmsg and tsn_getmsg. */
enum { TSN_RS_HIPRI = 1 };

/* Sends one message: the data part (the control part must be absent or empty); flags TSN_RS_HIPRI
 * makes it a high-priority message. 0 when sent. */
int tsn_putmsg(int fd, const struct tsn_strbuf *ctl, const struct tsn_strbuf *data, int flags);

/* Receives the next message into the data part; the control part, when given, is always empty (len -1).
 * *flags is TSN_RS_HIPRI for a high-priority message, else 0. A closed peer gives an empty message
 * (data len 0). A message longer than the data part's room is refused with EMSGSIZE (and is lost). */
int tsn_getmsg(int fd, struct tsn_strbuf *ctl, struct tsn_strbuf *data, int *flags);

/* 1 when the descriptor is a stream pipe, 0 when it is something else, -1 when it is no descriptor. */
int tsn_isastream(int fd);

/* Opens the stream pipe published at path: a connection of the caller's own (close-on-exec). A pipe
 * served by a process of another user than this one or root is refused with EACCES. */
int tsn_stropen(const char *path);

/* Publishes a stream pipe at path, readable and writable by this user only. A stale stream pipe of
 * this user at the path is replaced; any other file there (a link included) is left alone and refused
 * with EEXIST. The descriptor to take openers from. */
int tsn_strpublish(const char *path);

/* Waits for the next opener of a published stream pipe: its connection (close-on-exec). */
int tsn_straccept(int fd);

#ifdef __cplusplus
}
#endif

#endif
