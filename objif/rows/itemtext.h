// itemtext.h: one item of the text of a row or a collection (a column, an element), read and written the
// same way for both, so that every text a row or collection prints reads back as the same value.
#ifndef TSN_OBJIF_ITEMTEXT_H
#define TSN_OBJIF_ITEMTEXT_H

#include "objif/public/itstring.h"

struct ItemText {
    ITString text;     // a quoted item's content, or an unquoted item's bytes as they stand
    bool null = false; // the bare word null (any case): a NULL item
};

// Reads the item at byte position pos of text and the token after it (its separator or closer), pos
// moving past both. An item is a quoted token, or every byte up to the first "," outside brackets or the
// ")" or "}" that closes no bracket opened within it. False when the text runs out first.
bool readItemText(const ITString &text, int &pos, ItemText &item, ITString &after);

// Appends an item's text to out: in double quotation marks, each one inside doubled, when quoted is set.
void appendItemText(ITString &out, const ITString &item, bool quoted);

// Whether text is the word null alone (any case, blanks around it): the text of a NULL row or collection.
bool isNullWord(const ITString &text);

#endif // TSN_OBJIF_ITEMTEXT_H
