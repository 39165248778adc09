/*
 * Where a fetch goes: the cursor's position in its result set and the rule that turns an ODBC fetch
 * orientation and offset into the request sent to the server (direction 1 next, 4 last, 6 absolute, with a
 * row number), or into "no data" answered without asking the server.
 */
#ifndef TSN_ODBC_FETCHPOS_H
#define TSN_ODBC_FETCHPOS_H

#include <cstdint>
#include <functional>

namespace odbc {

struct HandleHeader;

enum FetchDirection : int32_t { kDirNext = 1, kDirLast = 4, kDirAbsolute = 6 };
// The internal orientation: the row after the last position.
constexpr int16_t kFetchAfterPosition = -1;

struct FetchPosition {
    int32_t direction = kDirNext;  // the request
    int32_t position = 0;
    int32_t rowset_start = 0;      // first row of the current rowset, 0 before the first or after leaving
    int32_t current_row = 0;       // 0 while the cursor stands on no row
    int32_t last_row = 0;          // last row of the result set, 0 while unknown
    int32_t rowset_rows = 0;       // rows of the current rowset
    int32_t row_reached = 0;       // the row number the fetch-row routine reached
    int16_t off_end = 0;           // the last orientation ran past either end
    int16_t last_row_probe = 0;    // set while the last row is looked for

    void reset() { *this = FetchPosition{}; }
};

struct FetchSettings {
    bool scrollable = false;       // a static cursor; otherwise forward only
    int64_t rowset_size = 1;
    bool use_bookmarks = false;
    const int32_t *bookmark = nullptr;
};

// Runs the statement's fetch-row routine once for the request now set: 0 or the fetch error.
using FetchRowRoutine = std::function<int16_t(int32_t &word)>;

// Sets the request for orientation and offset. Answers 0 with the request set or with off_end set (the
// fetch then reports the end without asking the server), or the recorder's result of an error. A rowset
// that would start before the first row records the warning 11011 and requests the first rowset.
int16_t setFetchSpec(HandleHeader *h, FetchPosition &at, const FetchSettings &settings, int16_t orientation,
                     int64_t offset, const FetchRowRoutine &fetchRow, int32_t &word);
// Finds the last row of the result set (once): 0 or the routine's error.
int16_t findLastRow(FetchPosition &at, const FetchRowRoutine &fetchRow, int32_t &word);

}  // namespace odbc

#endif
