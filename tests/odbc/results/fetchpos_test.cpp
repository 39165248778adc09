// The fetch request of each orientation, checked for direction and row without a server.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "odbc/handles/handles.h"
#include "odbc/results/fetchpos.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbc::FetchPosition;

// Drives odbc::setFetchSpec directly and checks how it turns an orientation and offset into a
// direction and position, a no-data answer or an error. The position reached so far lives in a
// FetchPosition, which the call both reads and updates. The table test builds a new one for each
// case, while the probe test keeps one across several calls, so the order of its calls matters. A
// connection handle serves as the place where diagnostics are recorded.
struct SpecCase {
    const char *what;
    bool scrollable;
    int64_t rowset;
    int32_t start, rows, last, current;
    int16_t offEnd;
    int16_t orientation;
    int64_t offset;
    // Expected: result, then either no data (off_end set) or the request.
    int16_t result;
    // Compared when result is 0; if true, direction and position go unchecked and the table leaves
    // them 0.
    bool noData;
    // In the table, direction 6 goes with a row number in position, 4 with the last row of a
    // one-row rowset, and 1 with a forward-only next.
    int32_t direction, position;
    const char *state;  // the diagnostic recorded, "" for none
};

constexpr int16_t kPrior = SQL_FETCH_PRIOR, kNext = SQL_FETCH_NEXT, kAbs = SQL_FETCH_ABSOLUTE,
                  kRel = SQL_FETCH_RELATIVE, kLast = SQL_FETCH_LAST;

TEST(FetchSpec, OrientationTable)
{
    // With 25 rows known, absolute -3 is 25 - 3 + 1 = 23, and both last and prior from past the
    // end start a rowset of 10 at 16. A start before row 1 moves to row 1 with 01S06 if the offset
    // is within the rowset size: relative -5 from row 3 does, -15 is no data. From row 1 itself,
    // going back is no data. Last on 4 rows starts at row 1 without a warning.
    const SpecCase cases[] = {
        {"forward next", false, 10, 0, 0, 0, 0, 0, kNext, 0, 0, false, 1, 0, ""},
        {"first", true, 10, 21, 5, 25, 21, 0, SQL_FETCH_FIRST, 0, 0, false, 6, 1, ""},
        {"next before any rowset", true, 10, 0, 0, 0, 0, 0, kNext, 0, 0, false, 6, 1, ""},
        {"next after 1..10", true, 10, 1, 10, 0, 1, 0, kNext, 0, 0, false, 6, 11, ""},
        {"next past the known last row", true, 10, 21, 5, 25, 21, 0, kNext, 0, 0, true, 0, 0, ""},
        {"next when already past the end", true, 10, 0, 0, 25, 0, 1, kNext, 0, 0, true, 0, 0, ""},
        {"absolute -3, last known", true, 10, 1, 10, 25, 1, 0, kAbs, -3, 0, false, 6, 23, ""},
        {"absolute 0", true, 10, 1, 10, 25, 1, 0, kAbs, 0, 0, true, 0, 0, ""},
        {"absolute beyond the last row", true, 10, 1, 10, 25, 1, 0, kAbs, 26, 0, true, 0, 0, ""},
        {"absolute, last unknown", true, 10, 1, 10, 0, 1, 0, kAbs, 400, 0, false, 6, 400, ""},
        {"absolute -30 of 25, rowset 10", true, 10, 1, 10, 25, 1, 0, kAbs, -30, 0, true, 0, 0, ""},
        {"absolute -30 of 25, rowset 40", true, 40, 1, 10, 25, 1, 0, kAbs, -30, 0, false, 6, 1, "01S06"},
        {"prior from row 5", true, 10, 5, 10, 0, 5, 0, kPrior, 0, 0, false, 6, 1, "01S06"},
        {"prior from row 21", true, 10, 21, 5, 25, 21, 0, kPrior, 0, 0, false, 6, 11, ""},
        {"prior from the first rowset", true, 10, 1, 10, 0, 1, 0, kPrior, 0, 0, true, 0, 0, ""},
        {"prior past the end", true, 10, 0, 0, 25, 0, 1, kPrior, 0, 0, false, 6, 16, ""},
        {"prior past the end of 3 rows", true, 10, 0, 0, 3, 0, 1, kPrior, 0, 0, false, 6, 1, "01S06"},
        {"relative 0 before the first fetch", true, 10, 0, 0, 0, 0, 0, kRel, 0, 0, true, 0, 0, ""},
        {"relative 5 before the first fetch", true, 10, 0, 0, 0, 0, 0, kRel, 5, 0, false, 6, 5, ""},
        {"relative -2 from row 1", true, 10, 1, 10, 0, 1, 0, kRel, -2, 0, true, 0, 0, ""},
        {"relative -5 from row 3", true, 10, 3, 10, 0, 3, 0, kRel, -5, 0, false, 6, 1, "01S06"},
        {"relative -15 from row 3", true, 10, 3, 10, 0, 3, 0, kRel, -15, 0, true, 0, 0, ""},
        {"relative 4 from row 11", true, 10, 11, 10, 25, 11, 0, kRel, 4, 0, false, 6, 15, ""},
        {"relative 20 from row 11 of 25", true, 10, 11, 10, 25, 11, 0, kRel, 20, 0, true, 0, 0, ""},
        {"relative 0 past the end", true, 10, 0, 0, 25, 0, 1, kRel, 0, 0, true, 0, 0, ""},
        {"relative -3 past the end", true, 10, 0, 0, 25, 0, 1, kRel, -3, 0, false, 6, 23, ""},
        {"last, rowset 1", true, 1, 1, 1, 0, 1, 0, kLast, 0, 0, false, 4, 0, ""},
        {"last, rowset 10 of 25", true, 10, 1, 10, 25, 1, 0, kLast, 0, 0, false, 6, 16, ""},
        {"last, rowset 10 of 4", true, 10, 1, 4, 4, 1, 0, kLast, 0, 0, false, 6, 1, ""},
        {"bookmark without bookmarks", true, 10, 1, 10, 0, 1, 0, SQL_FETCH_BOOKMARK, 0, -1, false, 0, 0, "HY106"},
        {"orientation 7", true, 10, 1, 10, 0, 1, 0, 7, 0, -1, false, 0, 0, "HY106"},
        {"after the position", true, 10, 1, 10, 0, 1, 0, odbc::kFetchAfterPosition, 0, 0, false, 6, 1, ""},
        {"absolute beyond what a row number holds", true, 10, 0, 0, 0, 0, 0, kAbs, 1LL << 40, 0, true, 0, 0, ""},
    };
    odbctest::Connection c;
    auto *h = static_cast<odbc::HandleHeader *>(c.dbc);
    for (const SpecCase &k : cases) {
        SCOPED_TRACE(k.what);
        FetchPosition at;
        at.rowset_start = k.start;
        at.rowset_rows = k.rows;
        at.last_row = k.last;
        at.current_row = k.current;
        at.off_end = k.offEnd;
        odbc::FetchSettings settings{k.scrollable, k.rowset, false, nullptr};
        // The handle is shared by all cases, so a 01S06 from one must not be read as the state of
        // the next.
        odbc::clearDiagnostics(h);
        int32_t word = 0;
        // No fetch routine is needed: cases that count from the end already have last_row set, or
        // ask for a single last row by direction.
        int16_t rc = odbc::setFetchSpec(h, at, settings, k.orientation, k.offset, nullptr, word);
        EXPECT_EQ(rc, k.result);
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), k.state);
        if (rc != 0)
            continue;
        EXPECT_EQ(at.off_end != 0, k.noData);
        if (!k.noData) {
            EXPECT_EQ(at.direction, k.direction);
            EXPECT_EQ(at.position, k.position);
        }
    }
}

TEST(FetchSpec, LastRowIsProbedOnceThroughTheFetchRoutine)
{
    odbctest::Connection c;
    auto *h = static_cast<odbc::HandleHeader *>(c.dbc);
    FetchPosition at;
    at.rowset_start = 1;
    at.rowset_rows = 10;
    int probes = 0;
    // Stands in for the server. It captures at by reference, so it sees the probe request
    // setFetchSpec has prepared and reports the last row through row_reached.
    odbc::FetchRowRoutine routine = [&](int32_t &) -> int16_t {
        ++probes;
        EXPECT_EQ(at.direction, odbc::kDirLast);
        EXPECT_EQ(at.last_row_probe, 1);
        at.row_reached = 42;
        return 0;
    };
    odbc::FetchSettings settings{true, 10, false, nullptr};
    int32_t word = 0;
    ASSERT_EQ(odbc::setFetchSpec(h, at, settings, SQL_FETCH_LAST, 0, routine, word), 0);
    // The rowset of 10 ending at row 42 starts at 42 - 10 + 1 = 33.
    EXPECT_EQ(at.position, 33);
    EXPECT_EQ(at.last_row_probe, 0);
    // Uses the same at, whose last row is now known: -1 gives 42 and the probe count stays 1.
    ASSERT_EQ(odbc::setFetchSpec(h, at, settings, SQL_FETCH_ABSOLUTE, -1, routine, word), 0);
    EXPECT_EQ(at.position, 42);
    EXPECT_EQ(probes, 1);
    // A failing probe is the fetch's answer.
    FetchPosition fresh;
    // Needs a FetchPosition with no known last row, since at would be answered without a probe.
    odbc::FetchRowRoutine failing = [](int32_t &) -> int16_t { return -1; };
    EXPECT_EQ(odbc::setFetchSpec(h, fresh, settings, SQL_FETCH_LAST, 0, failing, word), -1);
    // Bookmarks: the value plus the offset, as an absolute row.
    int32_t bookmark = 7;
    odbc::FetchSettings marked{true, 10, true, &bookmark};
    ASSERT_EQ(odbc::setFetchSpec(h, at, marked, SQL_FETCH_BOOKMARK, 2, routine, word), 0);
    EXPECT_EQ(at.position, 9);
    // Bookmarks are on but no value is bound, which gives HY111; with bookmarks off the table
    // expects HY106.
    odbc::FetchSettings unmarked{true, 10, true, nullptr};
    odbc::clearDiagnostics(h);
    EXPECT_EQ(odbc::setFetchSpec(h, at, unmarked, SQL_FETCH_BOOKMARK, 0, routine, word), -1);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY111");
}

}  // namespace
