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
 *
 * The process-wide variables such a statement reads or writes lie, left alone, each on a line of its own
 * among the others of its file: TSN_ROUND_TRIP_DATA puts them in one section of their own, which the
 * linker places beside .data, so that they share a few lines. Its name is a plain identifier, so that the
 * linker keeps it whole rather than mixing it into .data file by file. The thread-safe build keeps some
 * of these words per thread, where no section of its own can hold them: there the mark does nothing.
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

#if defined(__GNUC__) && !defined(TSN_THREADSAFE)
#define TSN_ROUND_TRIP_DATA __attribute__((section("tsn_round_trip_data")))
#else
#define TSN_ROUND_TRIP_DATA
#endif

#endif /* TSN_OSLIB_CODEPLACE_H */
