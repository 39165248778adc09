/* codeplace.h: where the compiler puts a function's code.
 *
 * A prepared statement's round trip runs a few dozen functions spread over the runtime, the association
 * layer and the driver. Between two of a client's statements the server's work takes the client's caches,
 * so each statement reloads every code line and page its functions sit on: left where their files put
 * them, those few kilobytes of code lie on some thirty pages among the code that never runs there.
 * TSN_ROUND_TRIP marks the functions that every such statement runs, so that the compiler gathers them in
 * one section (GCC's .text.hot, which the linker keeps together) on a handful of pages. Mark a function
 * only when a statement runs it each time; a rare path stays unmarked, or goes out of line as TSN_RARE
 * (.text.unlikely, away from the marked ones).
 */
#ifndef TSN_OSLIB_CODEPLACE_H
#define TSN_OSLIB_CODEPLACE_H

#if defined(__GNUC__)
#define TSN_ROUND_TRIP __attribute__((hot))
#define TSN_RARE __attribute__((cold, noinline))
#else
#define TSN_ROUND_TRIP
#define TSN_RARE
#endif

#endif /* TSN_OSLIB_CODEPLACE_H */
