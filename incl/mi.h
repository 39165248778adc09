/*
 * mi.h - stands in for the outside client API (the mi_ functions) that the C++ interface calls.
 *
 * A client of the engine built on the embedded-SQL runtime: every connection is a named runtime
 * connection, and each call makes its connection current before it talks to the server. Calls report
 * failure by their result (-1 or NULL, 0 success for the database calls) and raise an error event to the
 * callbacks registered for the connection and for every connection. Callable from C.
 */
#ifndef TSN_INCL_MI_H
#define TSN_INCL_MI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mi_connection mi_connection;   /* one connection (opaque) */
typedef struct mi_type_desc mi_type_desc;     /* a type descriptor (opaque; kept by the library) */
typedef struct mi_typeid mi_typeid;           /* a type id (opaque; kept by the library) */
typedef struct mi_row_desc mi_row_desc;       /* the column types and names of a row (opaque) */
typedef struct mi_lvarchar mi_lvarchar;       /* variable-length data: a length and its bytes (opaque) */
typedef struct mi_row mi_row;                 /* one row: its descriptor and a value for each column (opaque) */
typedef struct mi_save_set mi_save_set;       /* copies of rows kept beyond their fetch (opaque) */
typedef struct mi_collection mi_collection;   /* a SET, MULTISET or LIST value (opaque) */
typedef struct mi_coll_desc mi_coll_desc;     /* a descriptor that walks and changes a collection (opaque) */
typedef void *MI_DATUM;                       /* a value as the library passes it (see mi_value) */
typedef char mi_boolean;
struct decimal;
struct tsn_int8;

/* Events. The data of the error and warning events is read with mi_error_level and mi_errmsg, that of
 * the transaction event with mi_xact_state. MI_EVENT_ALL registers a callback for every event. */
typedef int mi_event_type;
#define MI_EVENT_ALL        (-1)
#define MI_EVENT_ERROR      0
#define MI_EVENT_WARNING    4
#define MI_EVENT_XACT_STATE 5

/* What a callback answers: MI_CB_HANDLED stops the event; MI_CB_CONTINUE offers it to the next callback. */
#define MI_CB_CONTINUE 0
#define MI_CB_HANDLED  1
typedef int (*MI_CALLBACK_FUNC)(mi_event_type event, mi_connection *conn, void *event_data, void *user_data);

/* Error levels of the error and warning events. */
#define MI_LEVEL_WARNING 1
#define MI_LEVEL_ERROR   2

/* Transaction states of the transaction event: 0 a transaction has begun, anything else it has ended. */
#define MI_XACT_BEGIN    0
#define MI_XACT_COMMIT   1
#define MI_XACT_ROLLBACK 2

/* Connection information: word 0 the server name, word 2 the database locale; the texts belong to the
 * library (valid until the next call that fills a block). */
typedef struct mi_connection_info {
    char *server_name;
    long reserved1;
    char *locale;
    long reserved3;
} mi_connection_info;

/* Database information: database, user and password (NULL: none). */
typedef struct mi_database_info {
    char *database_name;
    char *user_name;
    char *password;
} mi_database_info;

/* Logging modes of mi_dbcreate. */
#define MI_DB_NOLOG        0
#define MI_DB_LOG          1
#define MI_DB_BUFFERED_LOG 2
#define MI_DB_ANSI         3

/* Results of mi_get_result. */
#define MI_NO_MORE_RESULTS 0
#define MI_ROWS            1
#define MI_DML             3
#define MI_ERROR          (-1)

/* What mi_value tells of a column. */
#define MI_NULL_VALUE   1
#define MI_NORMAL_VALUE 2
#define MI_END_OF_DATA  6

/* ---- Defaults and servers ---- */

/* The default server (NULL: none is known); with a name, makes that server of the connectivity file the
 * default and returns its name, or NULL when there is no such server. */
char *mi_sysname(const char *name);
/* The defaults: 0, or -1 when no default server is known (the block is then left alone). */
short mi_get_default_connection_info(mi_connection_info *info);
short mi_get_default_database_info(mi_database_info *info);
/* The servers of the connectivity file one by one: *state starts at 0; 1 with the next name in buffer
 * (size bytes), 0 after the last, -1 when the file cannot be read. */
int mi_get_next_sysname(int *state, char *buffer, int size);

/* ---- Connections ---- */

/* Opens database (NULL: none) on the default server, as user with password (NULL user: the process's
 * own); a database named "database@server" is reached on that server. NULL on failure. */
mi_connection *mi_open(const char *database, const char *user, const char *password);
/* A connection to the server of info (NULL or no server name: the default) with no database. */
mi_connection *mi_server_connect(mi_connection_info *info);
/* Ends the server session and keeps the connection for mi_server_reconnect: 0 or -1. */
int mi_logout(mi_connection *conn);
/* Opens the session of a logged-out connection again with its first arguments: 0 or -1. */
int mi_server_reconnect(mi_connection *conn);
/* Logs out when needed and frees the connection and its callbacks: 0 or -1. */
int mi_close(mi_connection *conn);
int mi_set_connection_user_data(mi_connection *conn, void *data);
/* *data receives the connection's user data (NULL when none was set): 0 or -1. */
int mi_get_connection_user_data(mi_connection *conn, void **data);

/* ---- Events ---- */

/* Registers fn for event (or MI_EVENT_ALL) of conn, or of every connection when conn is NULL; the last
 * argument is not used. An event goes to the callbacks of its connection and then to those of every
 * connection, newest first, until one answers MI_CB_HANDLED; a function registered several times is
 * called once per event. NULL on failure. */
void *mi_register_callback(mi_connection *conn, mi_event_type event, MI_CALLBACK_FUNC fn, void *user_data,
                           void *unused);
/* Removes a registration made for the same connection: 0 or -1. */
int mi_unregister_callback(mi_connection *conn, mi_event_type event, void *handle);
/* The level of an error or warning event (MI_LEVEL_*), -1 without data. */
int mi_error_level(void *event_data);
/* The event's message, NUL-terminated and cut to size - 1 bytes: "X" and the SQLSTATE, then the error
 * number and its text (a warning begins with "W"; the ISAM error of an error has its own event, whose
 * text names it). 0, or -1 for no data or no buffer. */
int mi_errmsg(void *event_data, char *buffer, int size);
/* The state of a transaction event (MI_XACT_*), -1 without data. */
int mi_xact_state(void *event_data);

/* ---- Databases ---- */

/* Creates the database of info on the server of conn (a connection of mi_server_connect), in dbspace
 * (NULL or empty: the default) with the logging mode (MI_DB_*): 0 on success. */
int mi_dbcreate(mi_connection *conn, mi_database_info *info, const char *dbspace, int mode);
int mi_dbdrop(mi_connection *conn, mi_database_info *info);
/* The databases of conn's server (NULL: the default server) as "name@server" texts stored in buffer
 * (size bytes), at most max of them addressed from names: their number, or -1. */
int mi_get_dbnames(mi_connection *conn, char **names, int max, char *buffer, int size);

/* ---- Statements ---- */

/* Sends a statement; its result is then read with mi_get_result. flags is not used. 0 or -1. */
int mi_exec(mi_connection *conn, const char *text, int flags);
/* The next result of the statement sent (MI_ROWS, MI_DML, MI_NO_MORE_RESULTS) or MI_ERROR. */
int mi_get_result(mi_connection *conn);
/* Rows changed by the finished statement, or -1. */
int mi_result_row_count(mi_connection *conn);
/* Ends the statement sent (a cursor of its rows is closed): 0 or -1. */
int mi_query_finish(mi_connection *conn);
/* The name of the statement last finished ("insert", "select", "begin work", ...); NULL before one
 * finished. The text belongs to the library until the next statement is sent. */
char *mi_result_command_name(mi_connection *conn);
/* The SERIAL8 value the last finished statement gave (0 when it gave none) into *value: 0 or -1. */
int mi_last_serial8(mi_connection *conn, struct tsn_int8 *value);

/* ---- Prepared statements ---- */

typedef struct mi_statement mi_statement;     /* a prepared statement of one connection (opaque) */

/* Fetch positions of mi_fetch_statement. */
#define MI_CURSOR_NEXT     0
#define MI_CURSOR_PRIOR    1
#define MI_CURSOR_FIRST    2
#define MI_CURSOR_LAST     3
#define MI_CURSOR_ABSOLUTE 4
#define MI_CURSOR_RELATIVE 5
/* Control bits of mi_open_prepared_statement: a read-only cursor, a scroll cursor. */
#define MI_SEND_READ   4
#define MI_SEND_SCROLL 8

/* Prepares text on conn; name is not used. NULL, with the error raised, on failure. The statement
 * lives until mi_drop_prepared_statement (after the connection ends it can only be dropped). */
mi_statement *mi_prepare(mi_connection *conn, const char *text, const char *name);
int mi_drop_prepared_statement(mi_statement *stmt);
/* The statement's command name ("insert", "select", "update", ...; "" for a statement without one); the
 * text belongs to the statement. */
char *mi_statement_command_name(mi_statement *stmt);
/* The number of its ? placeholders, -1 without a statement. */
int mi_parameter_count(mi_statement *stmt);
/* What the server makes of placeholder i (from 0): its type name ("integer", "char", "datetime year to
 * second"), precision (characters of a character type, digits of a number), scale and qualifier; NULL
 * or -1 when it is not known. */
char *mi_parameter_type_name(mi_statement *stmt, int i);
int mi_parameter_precision(mi_statement *stmt, int i);
int mi_parameter_scale(mi_statement *stmt, int i);
int mi_parameter_qualifier(mi_statement *stmt, int i);
/*
 * Runs a prepared statement that gives no rows with count parameter values; its result is then read
 * with mi_get_result and the connection's result calls. binary 1: values[i] is the binary form of the
 * value of type text types[i] as mi_value gives it (a character type a variable-length datum, any other
 * type the address of its binary form) and lengths[i] its bytes; binary 0: values[i] is a NUL-terminated
 * text. nulls[i] nonzero makes parameter i NULL. control, return_count and return_types are not used.
 * 0, or -1 with the error raised.
 */
int mi_exec_prepared_statement(mi_statement *stmt, int control, int binary, int count, MI_DATUM *values,
                               int *lengths, int *nulls, char **types, int return_count, char **return_types);
/* The descriptor of the rows a prepared statement gives (NULL for one that gives none); it belongs to the
 * statement. */
mi_row_desc *mi_get_statement_row_desc(mi_statement *stmt);
/* Opens a cursor named cursor_name over the rows of a prepared statement, with parameters as
 * mi_exec_prepared_statement takes them; control holds MI_SEND_READ and MI_SEND_SCROLL. A cursor that
 * is not read-only is read one row at a time, so that WHERE CURRENT OF names the row last fetched.
 * 0 or -1. */
int mi_open_prepared_statement(mi_statement *stmt, int control, int binary, int count, MI_DATUM *values,
                               int *lengths, int *nulls, char **types, const char *cursor_name,
                               int return_count, char **return_types);
/* Fetches one row of the open cursor at position (MI_CURSOR_*; offset counts for ABSOLUTE and RELATIVE):
 * mi_get_result then answers MI_ROWS and mi_next_row gives the row, or MI_DML when there is no such row.
 * count must be 1. 0 or -1. */
int mi_fetch_statement(mi_statement *stmt, int position, int offset, int count);
/* Closes the statement's cursor: 0 or -1. */
int mi_close_statement(mi_statement *stmt);

/* ---- Server routines ---- */

typedef struct mi_routine mi_routine;         /* a routine of the server, looked up by its signature (opaque) */

/* Looks a routine up on conn by its signature text: "function name(type, ...)", "procedure name(...)", or a
 * bare name (the first routine of that name). NULL, with the error raised, when none matches (-674) or a
 * parameter or result is of a type the library does not pass (-49859: collections and rows). The routine
 * is called on conn or another connection to the same database; freed with mi_routine_end. */
mi_routine *mi_routine_get(mi_connection *conn, const char *signature);
int mi_routine_end(mi_routine *routine);
/* The number of its parameters, -1 without a routine; the type of parameter i (from 0), NULL outside. */
int mi_routine_param_count(mi_routine *routine);
mi_type_desc *mi_routine_param_type(mi_routine *routine, int i);
/* Its results as the columns of a row (a function's RETURNING types; no columns for a procedure without
 * RETURNING); the descriptor belongs to the routine. */
mi_row_desc *mi_routine_result_desc(mi_routine *routine);
/* Calls the routine on conn with count argument values as mi_exec_prepared_statement takes them (the
 * server converts each to its parameter's type): the row of its results, valid until the routine's next
 * call or its end; NULL with *error 0 for a routine without results, or with *error -1 and the error raised
 * on failure (-254 for an argument count that is not the routine's). */
mi_row *mi_routine_exec(mi_connection *conn, mi_routine *routine, int binary, int count, MI_DATUM *values,
                        int *lengths, int *nulls, char **types, int *error);

/* ---- Rows ---- */

/* The row descriptor of the rows pending on conn (mi_get_result answered MI_ROWS), without fetching a
 * row; NULL when no rows are pending. It lives until the statement is finished and as long as any row
 * made with it. */
mi_row_desc *mi_get_row_desc_without_row(mi_connection *conn);
/* The next pending row, valid until the next call on conn; NULL at the end of the rows (*error 0) or on
 * failure (*error -1, the error raised). After the last row mi_get_result answers MI_DML once. */
mi_row *mi_next_row(mi_connection *conn, int *error);
mi_row_desc *mi_get_row_desc(mi_row *row);
/* Column column of row: MI_NULL_VALUE, or MI_NORMAL_VALUE with *datum the value (for a character type
 * and BYTE a variable-length datum, for TEXT its bytes, followed by a terminator, for any other type the
 * address of its binary form) and *length its bytes; MI_ERROR outside the columns. The datum lives as
 * long as the row. */
int mi_value(mi_row *row, int column, MI_DATUM *datum, int *length);
/* A row of its own of the descriptor's columns: values[i] is what mi_value gives, except that a type
 * passed by value (mi_type_byvalue) holds the value itself and TEXT is taken up to its terminator; nulls[i]
 * nonzero makes column i NULL. Freed
 * with mi_row_free; NULL when memory runs out or an argument is missing. */
mi_row *mi_row_create(mi_connection *conn, mi_row_desc *desc, MI_DATUM *values, mi_boolean *nulls);
int mi_row_free(mi_row *row);

/* ---- Save sets: rows kept beyond their fetch ---- */

mi_save_set *mi_save_set_create(mi_connection *conn);
/* A copy of row kept in the set (NULL on failure); it lives until mi_save_set_delete or the set's end. */
mi_row *mi_save_set_insert(mi_save_set *set, mi_row *row);
/* Frees a copy that a save set holds: 0, or -1 for a row no set holds. */
int mi_save_set_delete(mi_row *copy);
int mi_save_set_count(mi_save_set *set);
/* Frees the set and every copy it still holds: 0 or -1. */
int mi_save_set_destroy(mi_save_set *set);

/* ---- Collections ---- */

/* Where a collection call goes: from the current element, to the first or last, to element `jump` (from
 * 1), `jump` elements away, or the current element itself. */
#define MI_CURSOR_NEXT     0
#define MI_CURSOR_PRIOR    1
#define MI_CURSOR_FIRST    2
#define MI_CURSOR_LAST     3
#define MI_CURSOR_ABSOLUTE 4
#define MI_CURSOR_RELATIVE 5
#define MI_CURSOR_CURRENT  6

/* A new empty collection of the SET, MULTISET or LIST type id (its elements' type included); NULL for any
 * other type. Freed with mi_collection_free. A collection column's value (mi_value) belongs to its row. */
mi_collection *mi_collection_create(mi_connection *conn, mi_typeid *id);
int mi_collection_free(mi_connection *conn, mi_collection *collection);
/* The elements of a collection that is not NULL, or MI_ERROR. */
int mi_collection_card(mi_connection *conn, mi_collection *collection);
/* A descriptor on the collection, before its first element; closed with mi_collection_close. */
mi_coll_desc *mi_collection_open(mi_connection *conn, mi_collection *collection);
int mi_collection_close(mi_connection *conn, mi_coll_desc *desc);
/* Moves to the element the action names and gives it as mi_value gives a column (a by-value type in the
 * word itself, a collection as mi_collection, a row as mi_row), valid until the next call on desc:
 * MI_NORMAL_VALUE, MI_NULL_VALUE, MI_END_OF_DATA (no element there; the position rests before the first or
 * after the last) or MI_ERROR. */
int mi_collection_fetch(mi_connection *conn, mi_coll_desc *desc, int action, int jump, MI_DATUM *value,
                        int *length);
/* Inserts value before the element the action names, or after the last when it names none; the new
 * element becomes the current one. A SET keeps one of equal elements. 0 or MI_ERROR. */
int mi_collection_insert(mi_connection *conn, mi_coll_desc *desc, MI_DATUM value, int action, int jump);
/* Replaces, or deletes, the element the action names, which becomes the current position; after a delete
 * MI_CURSOR_NEXT reads the element that followed it. 0 or MI_ERROR. */
int mi_collection_update(mi_connection *conn, mi_coll_desc *desc, MI_DATUM value, int action, int jump);
int mi_collection_delete(mi_connection *conn, mi_coll_desc *desc, int action, int jump);

/* ---- Types ---- */

/* The descriptor of the type that the server gives to a value of the type text ("integer", "char(20)",
 * "datetime year to second"): NULL, with an error raised, when the server knows no such type. The text
 * is a type name with its length, precision or qualifier: letters, digits, '_', blanks, parentheses and
 * commas. */
mi_type_desc *mi_typestring_to_typedesc(mi_connection *conn, const char *text);
mi_typeid *mi_typestring_to_id(mi_connection *conn, const char *text);
/* The descriptor of a type id: a collection's or row's whole type; a built-in type without its length. */
mi_type_desc *mi_type_typedesc(mi_connection *conn, mi_typeid *id);
/* The type's name; a datetime or interval carries its qualifier ("datetime year to second"). */
char *mi_type_typename(mi_type_desc *desc);
mi_typeid *mi_typedesc_typeid(mi_type_desc *desc);
/* Nonzero when the two ids name one type (lengths, precisions and qualifiers do not count). */
int mi_typeid_equals(mi_typeid *a, mi_typeid *b);
int mi_typeid_is_distinct(mi_typeid *id);
int mi_typeid_is_row(mi_typeid *id);
int mi_typeid_is_collection(mi_typeid *id);
int mi_typeid_is_set(mi_typeid *id);
int mi_typeid_is_multiset(mi_typeid *id);
int mi_typeid_is_list(mi_typeid *id);
int mi_typeid_is_constructor(mi_typeid *id);
int mi_typeid_is_complex(mi_typeid *id);
/* The source of a distinct type, the row of a row type, the member and constructor of a collection:
 * NULL when the type has none. */
mi_type_desc *mi_get_type_source_type(mi_type_desc *desc);
mi_row_desc *mi_get_row_desc_from_type_desc(mi_type_desc *desc);
mi_type_desc *mi_type_element_typedesc(mi_type_desc *desc);
mi_type_desc *mi_type_constructor_typedesc(mi_type_desc *desc);
/* Bytes of the binary form (-1: variable length), the most bytes of a value, precision, scale (of a
 * DECIMAL or MONEY), qualifier (of a DATETIME or INTERVAL); -1 without a descriptor. */
int mi_type_maxlength(mi_type_desc *desc);
int mi_type_length(mi_type_desc *desc);
int mi_type_precision(mi_type_desc *desc);
int mi_type_scale(mi_type_desc *desc);
int mi_type_qualifier(mi_type_desc *desc);
int mi_type_byvalue(mi_type_desc *desc);
/* Columns of a row descriptor (0 to count - 1); NULL or -1 outside. */
int mi_column_count(mi_row_desc *row);
mi_type_desc *mi_column_typedesc(mi_row_desc *row, int column);
char *mi_column_name(mi_row_desc *row, int column);

/* ---- Memory and variable-length data ---- */

void *mi_alloc(int size);
void mi_free(void *memory);
/* A datum of length bytes of its own (zeroed); NULL when memory runs out. Freed with mi_var_free. */
mi_lvarchar *mi_new_var(int length);
int mi_var_free(mi_lvarchar *var);
char *mi_get_vardata(mi_lvarchar *var);
int mi_get_varlen(mi_lvarchar *var);
/* Points the datum at data, which stays the caller's (bytes of its own are freed). */
void mi_set_varptr(mi_lvarchar *var, char *data);
void mi_set_varlen(mi_lvarchar *var, int length);
/* The datum's bytes as a NUL-terminated text freed with mi_free; NULL when memory runs out. */
char *mi_lvarchar_to_string(mi_lvarchar *var);
/* A datum of its own holding the text without its terminator (NULL text: an empty datum). */
mi_lvarchar *mi_string_to_lvarchar(const char *text);
/* A DECIMAL or MONEY as text in the client's conventions (DBMONEY and the client locale); NULL when it
 * cannot be written. */
mi_lvarchar *mi_binary_to_decimal(const struct decimal *value);
mi_lvarchar *mi_binary_to_money(const struct decimal *value);

#ifdef __cplusplus
}
#endif

#include "milo.h"

#endif /* TSN_INCL_MI_H */
