/*
 * The driver's statement parser: translates the ODBC escape sequences of a statement text into the
 * server's syntax ({fn ...}, {d ...}, {t ...}, {ts ...}, {oj ...}, {escape ...}, {call ...} and
 * {?= call ...}), counts the parameter markers and recognises the kind of statement. Quoted texts,
 * delimited names and collection literals (SET{1,2}) are copied as they stand.
 */
#ifndef TSN_ODBC_SQLPARSE_H
#define TSN_ODBC_SQLPARSE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

struct ParsedStatement {
    std::string text;               // the translated text
    int16_t kind = 0;               // 1 DATABASE, 2 SELECT, 4 UPDATE, 5 DELETE, 6 INSERT, 56 procedure, 0 other
    int32_t markers = 0;            // parameter markers outside quoted texts
    bool has_select = false;        // the word SELECT appears outside quoted texts
    bool returns_value = false;     // {?= call ...}
    std::string database;           // the name a DATABASE statement names
    std::vector<std::string> client_files;  // literals given as file names to FILETOBLOB, FILETOCLOB, LOTOFILE
};

// 0, or a driver error number when an escape sequence is not closed or not known (11060). A brace right
// after SET, MULTISET or LIST opens a collection literal, which is copied as it stands (with any literal
// nested in it); without scanEscapes (the statement's SQL_ATTR_NOSCAN) no brace is taken for an escape.
int32_t parseStatement(std::string_view in, ParsedStatement &out, bool scanEscapes = true);

}  // namespace odbc

#endif
