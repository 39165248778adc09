// UPDATE on a collection or ROW value: the element under a collection cursor, every element, the named
// fields of ROW elements and of a ROW value.
#include "errnums.h"
#include "sqli/collections/collvar.h"

using namespace clvar;

namespace {

constexpr int kNoMore = 100;

// The records of an UPDATE's values without a ROW constructor around them.
Span unwrapped(const std::vector<tsn_literal> &recs)
{
    int end = static_cast<int>(recs.size()) - 1;
    if (end > 1 && recs[0].lit_kind == SQLT_ROW && recs[static_cast<size_t>(end - 1)].lit_kind == TSN_LIT_CLOSE)
        return {1, end - 1};
    return {0, end};
}

// Writes the values of recs into the named (or, without names, the leading) fields of a ROW value
// through tsn_coll_update_pos.
int updateFields(coll_t *row, const char *colnames, const std::vector<tsn_literal> &recs)
{
    const coll_typeinfo *ti = descriptionOf(row);
    if (ti == nullptr)
        return errnum::kCollectionUntyped;
    const Span body = unwrapped(recs);
    const std::vector<Span> spans = valueSpans(recs, body.first, body.end);
    const std::vector<const char *> names = namesOf(colnames);
    if (!names.empty() && names.size() != spans.size())
        return errnum::kValueCount;
    const int level = tsn_ti_entry(ti, 0)->level_no + 1;
    for (size_t i = 0; i < spans.size(); ++i) {
        const int f = names.empty() ? fieldEntry(ti, static_cast<int>(i) + 1) : fieldByName(ti, names[i], level);
        if (f < 0)
            return names.empty() ? errnum::kTooManyValues : errnum::kUnknownField;
        Element element;
        if (const int rc = spanElement(ti, f, row->cl_typed != 0, recs, spans[i], element); rc != 0)
            return rc;
        if (const int rc = tsn_coll_update_pos(row, fieldOrdinal(ti, f), element.bytes.data(), element.len); rc != 0)
            return rc;
    }
    return tsn_coll_tuple(row);
}

// Element n of a value, read through a cursor of its own (valid until the value changes).
int readElement(coll_t *value, int n, char **data, int *len)
{
    coll_cursor cursor{};
    if (const int rc = tsn_coll_open(value, &cursor); rc != 0)
        return rc;
    int rc = n > 1 ? tsn_coll_pos(value, &cursor, n - 1) : 0;
    *data = nullptr;
    if (rc == 0)
        rc = tsn_coll_next(value, &cursor, data, len);
    tsn_coll_close(value, &cursor);
    return rc;
}

// Replaces fields of the ROW element under the cursor: the element is opened as a ROW value of its own,
// changed, and put back as a whole.
int updaterow(coll_t *value, coll_cursor *cursor, const char *colnames, const std::vector<tsn_literal> &recs)
{
    char *bytes = nullptr;
    int len = 0;
    if (cursor->cur_elem < 1)
        return kNoMore;
    if (const int rc = readElement(value, cursor->cur_elem, &bytes, &len); rc != 0)
        return rc;
    coll_t element{};
    int rc = tsn_coll_elem_coll(value, &element, bytes, 0);
    if (rc == 0)
        rc = updateFields(&element, colnames, recs);
    alignas(8) char ref[32];
    if (rc == 0)
        rc = nestedRef(&element, ref);
    if (rc == 0)
        rc = tsn_coll_update(value, cursor, ref, sizeof ref);
    tsn_coll_free(&element);
    return rc;
}

// The one new element of an UPDATE of scalar or collection elements (entry e describes it).
int newElement(const coll_t *value, int e, const std::vector<tsn_literal> &recs, Element &out)
{
    const Span body{0, static_cast<int>(recs.size()) - 1};
    const std::vector<Span> spans = valueSpans(recs, body.first, body.end);
    if (spans.empty())
        return errnum::kValueCount;
    if (spans.size() > 1)
        return errnum::kTooManyValues;
    return spanElement(descriptionOf(value), e, value->cl_typed != 0, recs, spans[0], out);
}

bool rowElements(const coll_t *value)
{
    const coll_typeentry *e = entryAt(descriptionOf(value), 1);
    return e != nullptr && (e->type & SQLT_TYPEMASK) == SQLT_ROW;
}

} // namespace

extern "C" {

int tsn_rc_updcur(coll_t *value, char *colnames, tsn_literal *records, sqcursor *record)
{
    if (descriptionOf(value) == nullptr)
        return errnum::kCollectionUntyped;
    auto *cc = record != nullptr ? static_cast<ClCursor *>(record->coll_pos) : nullptr;
    if (cc == nullptr || cc->value == nullptr)
        return errnum::kNotDeclared;
    const std::vector<tsn_literal> recs = copyRecords(records);
    int rc;
    if (rowElements(value)) {
        rc = updaterow(cc->value, &cc->cursor, colnames, recs);
    } else {
        // A ROW value's element under the cursor is one of its fields.
        const int e = isRowValue(value) ? fieldEntry(descriptionOf(value), cc->cursor.cur_elem) : 1;
        Element element;
        rc = e < 0 ? kNoMore : newElement(value, e, recs, element);
        if (rc == 0)
            rc = tsn_coll_update(cc->value, &cc->cursor, element.bytes.data(), element.len);
    }
    return rc == kNoMore ? 0 : rc;
}

int tsn_rc_setall(coll_t *value, char *colnames, tsn_literal *records)
{
    const coll_typeinfo *ti = descriptionOf(value);
    if (ti == nullptr)
        return errnum::kCollectionUntyped;
    const bool row = isRowValue(value);
    if (value->cl_cardinality == 0)
        return tsn_rc_construct(value, row ? colnames : nullptr, records, 0);
    const std::vector<tsn_literal> recs = copyRecords(records);
    if (row)
        return updateFields(value, colnames, recs);
    // The new value is built before any element changes, so that one that does not convert leaves the
    // value as it was.
    Element element;
    if (!rowElements(value)) {
        if (const int rc = newElement(value, 1, recs, element); rc != 0)
            return rc;
    }
    const coll_typeentry *head = entryAt(ti, 0);
    if (!rowElements(value) && (head->type & SQLT_TYPEMASK) == SQLT_SET && !isNestedEntry(entryAt(ti, 1)->type)) {
        // Every element of a SET becomes the same value: one element is left.
        if (const int rc = tsn_coll_delete(value, nullptr, 1); rc != 0)
            return rc;
        if (const int rc = tsn_coll_insert(value, element.bytes.data(), element.len, 0); rc != 0)
            return rc;
        return tsn_coll_tuple(value);
    }
    coll_cursor cursor{};
    if (const int rc = tsn_coll_open(value, &cursor); rc != 0)
        return rc;
    int rc = 0;
    for (;;) {
        char *bytes = nullptr;
        int len = 0;
        rc = tsn_coll_next(value, &cursor, &bytes, &len);
        if (rc != 0)
            break;
        rc = rowElements(value) ? updaterow(value, &cursor, colnames, recs)
                                : tsn_coll_update(value, &cursor, element.bytes.data(), element.len);
        if (rc != 0)
            break;
    }
    tsn_coll_close(value, &cursor);
    if (rc != kNoMore)
        return rc;
    return tsn_coll_tuple(value);
}

} // extern "C"
