/*
 * sqlxacursor.h - the process-wide words of the XA-style cursor library (libtessaran-xacursor), which a
 * program linked with that library may read and set. The ordinary runtime does not define them.
 *
 * chlist: the one list of statement and cursor records of the process, whatever connection made them,
 * most recently located first. delimident: how names are taken: not 0, as delimited identifiers kept as
 * written; 0 (the start), folded to lower case. Nothing in the library sets delimident; a program sets it
 * before its first statement. Both are unguarded: that library is for single-threaded programs.
 */
#ifndef TSN_SQLXACURSOR_H
#define TSN_SQLXACURSOR_H

#ifdef __cplusplus
extern "C" {
#endif

struct sqcurnode;
extern struct sqcurnode *chlist;
extern int delimident;

#ifdef __cplusplus
}
#endif

#endif
