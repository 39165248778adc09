// The fetch request of each orientation (next, first, last, prior, absolute, relative, bookmark) on
// forward-only and static cursors, and the probe for the last row that LAST, PRIOR past the end and
// negative ABSOLUTE offsets need.
#include "odbc/results/fetchpos.h"

#include <cstdint>

#include "odbc/diagnostics/diag.h"

namespace odbc {

// Turns a fetch orientation and offset into a direction and row number, using what FetchPosition
// remembers of the last rowset. setFetchSpec runs a short-lived SpecRule, whose cases end in
// absolute, in a no-data helper or in an error. The internal result 100 becomes off_end with a
// return of 0, and fetchRowset then reads no rows. Rules that count from the end call findLastRow
// first, which overwrites the request, so the final request must be set after it.
constexpr int32_t kErrBeforeFirstRowset = 11011;
constexpr int32_t kErrFetchType = 11086;
constexpr int32_t kErrBookmark = 11091;
constexpr int16_t kResultNoData = 100;

int16_t findLastRow(FetchPosition &at, const FetchRowRoutine &fetchRow, int32_t &word)
{
    // A known last row is not looked for again. An empty result leaves 0, which also means
    // unknown, so the next call probes once more.
    if (at.last_row != 0)
        return 0;
    at.last_row_probe = 1;
    at.direction = kDirLast;
    at.position = 0;
    // The routine reports through row_reached; fetchRowset's probe keeps all rows and stores their
    // number there.
    int16_t rc = fetchRow ? fetchRow(word) : 0;
    at.last_row_probe = 0;
    at.last_row = at.row_reached;
    return rc;
}

namespace {

// One evaluation of the orientation table: 0 with the request set, 100 for no data, or an error.
class SpecRule {
public:
    SpecRule(HandleHeader *h, FetchPosition &at, const FetchSettings &s, const FetchRowRoutine &fetchRow, int32_t &word)
        : h_(h), at_(at), s_(s), fetchRow_(fetchRow), word_(word)
    {
    }

    int16_t run(int16_t orientation, int64_t offset)
    {
        const int64_t rowset = s_.rowset_size;
        const int64_t start = at_.rowset_start;
        const bool pastEnd = at_.off_end != 0 && at_.current_row == 0;
        switch (orientation) {
        // Widened before adding, so a position of INT32_MAX does not overflow and absolute answers
        // no data.
        case kFetchAfterPosition: return absolute(static_cast<int64_t>(at_.position) + 1);
        case 1: {  // SQL_FETCH_NEXT
            if (!s_.scrollable) {
                at_.direction = kDirNext;
                at_.position = 0;
                return 0;
            }
            // Steps by the rows the current rowset really held, not by the size now set, so a
            // changed rowset size skips nothing: start 11 with 10 rows goes to 21.
            const int64_t step = start != 0 ? at_.rowset_rows : rowset;
            if (pastEnd)
                return noDataCurrent();
            if (start == 0)
                return absolute(1);
            // While the last row is unknown the request goes out and the fetch itself finds the
            // end.
            if (at_.last_row != 0 && start + step > at_.last_row)
                return noDataCurrent();
            return absolute(start + step);
        }
        case 2: return absolute(1);  // SQL_FETCH_FIRST
        case 3:                      // SQL_FETCH_LAST
            // A single row can be requested as the last one directly, without a probe for its
            // number.
            if (rowset == 1) {
                at_.direction = kDirLast;
                at_.position = 0;
                return 0;
            }
            if (int16_t rc = findLastRow(at_, fetchRow_, word_); rc != 0)
                return rc;
            // With 25 rows and a rowset of 10 the start is 16; with 7 rows it is 1.
            return absolute(rowset <= at_.last_row ? at_.last_row - rowset + 1 : 1);
        case 4:  // SQL_FETCH_PRIOR
            if (pastEnd) {
                if (int16_t rc = findLastRow(at_, fetchRow_, word_); rc != 0)
                    return rc;
                return at_.last_row >= rowset ? absolute(at_.last_row - rowset + 1) : beforeFirst();
            }
            if (start == 0 || start == 1)
                return noDataStart();
            // With a rowset of 10, start 21 goes to 11, while start 6 would go to -4 and gets the
            // first rowset with the warning.
            return start > rowset ? absolute(start - rowset) : beforeFirst();
        case 5: return absoluteRule(offset);  // SQL_FETCH_ABSOLUTE
        case 6: {                             // SQL_FETCH_RELATIVE
            if (pastEnd && offset >= 0)
                return noDataCurrent();
            // With no current rowset to count from, the offset counts from the start or, when
            // negative, from the end.
            if ((start == 0 && offset > 0) || (pastEnd && offset < 0))
                return absoluteRule(offset);
            if (start == 0 || (start == 1 && offset < 0))
                return noDataStart();
            const int64_t target = start + offset;
            // From row 5 with a rowset of 10, offset -7 gives the first rowset with a warning, but
            // -12 exceeds a whole rowset and gives no data.
            if (start > 1 && target < 1)
                return -offset > rowset ? noDataStart() : beforeFirst();
            if (at_.last_row != 0 && (target < 1 || target > at_.last_row))
                return noDataCurrent();
            return absolute(target);
        }
        case 8:  // SQL_FETCH_BOOKMARK
            if (!s_.use_bookmarks)
                return recordDriverError(h_, kErrFetchType, word_);
            if (s_.bookmark == nullptr)
                return recordDriverError(h_, kErrBookmark, word_);
            // A bookmark is a row number, as bookmarkValue makes it: bookmark 12 with offset 3
            // requests row 15.
            return absoluteRule(static_cast<int64_t>(*s_.bookmark) + offset);
        default: return recordDriverError(h_, kErrFetchType, word_);
        }
    }

private:
    int16_t absoluteRule(int64_t offset)
    {
        if (offset == 0)
            return noDataStart();
        if (offset < 0) {
            if (int16_t rc = findLastRow(at_, fetchRow_, word_); rc != 0)
                return rc;
            // Of 25 rows, offset -1 names row 25 and -25 names row 1.
            if (-offset <= at_.last_row)
                return absolute(at_.last_row + offset + 1);
            return -offset > s_.rowset_size ? noDataStart() : beforeFirst();
        }
        if (at_.last_row != 0 && offset > at_.last_row)
            return noDataCurrent();
        return absolute(offset);
    }

    int16_t absolute(int64_t row)
    {
        // A row beyond what the request can name lies past every result set.
        if (row > INT32_MAX)
            return noDataCurrent();
        at_.direction = kDirAbsolute;
        at_.position = static_cast<int32_t>(row);
        return 0;
    }

    // A rowset that would start before the first row: the first rowset is fetched, with a warning.
    int16_t beforeFirst()
    {
        int16_t rc = recordDriverError(h_, kErrBeforeFirstRowset, word_);
        if (rc < 0)
            return rc;
        return absolute(1);
    }

    // The end was passed: the cursor stands on no row, but rowset_start is kept.
    int16_t noDataCurrent()
    {
        at_.current_row = 0;
        return kResultNoData;
    }

    // The start was passed: rowset_start becomes 0, the mark for no current rowset.
    int16_t noDataStart()
    {
        at_.rowset_start = 0;
        return kResultNoData;
    }

    HandleHeader *h_;
    FetchPosition &at_;
    const FetchSettings &s_;
    const FetchRowRoutine &fetchRow_;
    int32_t &word_;
};

}  // namespace

int16_t setFetchSpec(HandleHeader *h, FetchPosition &at, const FetchSettings &settings, int16_t orientation,
                     int64_t offset, const FetchRowRoutine &fetchRow, int32_t &word)
{
    int16_t rc = SpecRule(h, at, settings, fetchRow, word).run(orientation, offset);
    if (rc == kResultNoData) {
        at.off_end = 1;
        return 0;
    }
    // A forward-only cursor keeps off_end once set, so later fetches go on reporting the end.
    if ((rc == 0 || rc == 1) && settings.scrollable)
        at.off_end = 0;
    return rc;
}

}  // namespace odbc
