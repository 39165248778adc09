/*
 * The rows of a scroll cursor and the positions its fetches move between.
 *
 * A scroll cursor keeps the rows of its SELECT as they are read from the statement, reading further only
 * as far as a fetch needs (LAST reads them all). The client holds the last batch the engine sent and
 * moves inside it by itself; it asks the engine only for rows outside that batch, so the engine reckons
 * NEXT from the batch's last row, PRIOR from its first, and the other moves from the row numbers they
 * name. A move past either end finds no row: the batch the client holds stays the base of the next
 * move, as the client keeps it; with no batch held the position becomes before the first or after the
 * last row. Rows are numbered from 1.
 */
#ifndef TSN_ENGINE_SERVER_CURSOR_H
#define TSN_ENGINE_SERVER_CURSOR_H

#include <cstdint>
#include <vector>

#include "engine/sqlcore.h"

namespace tsn::engine {

// The fetch kinds of SFETCH.
enum class FetchKind : int16_t {
    Next = 1,
    Prior = 2,
    First = 3,
    Last = 4,
    Current = 5,
    Absolute = 6,
    Relative = 7,
};

class ScrollCursor {
public:
    using Row = std::vector<Value>;

    // The rows a fetch answers with: the wanted row and those after it. Empty when there is no such row.
    struct Batch {
        int64_t first = 0;        // number of the wanted row (outside 1..rows when it was missed)
        std::vector<const Row *> rows;
        bool holdsLast = false;   // the batch ends with the last row of the result
    };

    // Forgets the rows and positions of an earlier opening.
    void reset();

    // The batch of at most limit rows (at least one) that a fetch of kind and position answers, read
    // from statement as far as needed. Positions do not change until the batch is recorded as sent.
    // An error of the statement, -423 for CURRENT without a current row, -408 for an unknown kind.
    Status fetch(Statement &statement, int16_t kind, int32_t position, int32_t limit, Batch &batch);

    // Records the batch as the one the client now holds; a batch without rows records the move past
    // an end that it was.
    void sent(const Batch &batch);

    // The storage row id of row number (an updatable SELECT's; 0 otherwise).
    int64_t rowIdOf(int64_t number) const;

private:
    // Reads rows until count are kept or the statement has no more.
    Status readTo(Statement &statement, int64_t count);
    // The number of the row the move asks for (outside 1..rows when there is none), or an error.
    Status target(Statement &statement, FetchKind kind, int64_t position, int64_t &row);

    std::vector<Row> rows_;
    std::vector<int64_t> rowIds_; // of each kept row
    bool exhausted_ = false;   // every row of the statement is kept
    int64_t heldFirst_ = 0;    // the batch the client holds (0: none)
    int64_t heldLast_ = 0;
    int64_t position_ = 0;     // without a batch: 0 before the first row, rows + 1 after the last
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_CURSOR_H
