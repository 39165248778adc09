/* codetable.h: the locale library's byte-keyed code tables (multi tables).
 *
 * A table keeps one value (an element of a fixed size) per character of a code set. It is a tree keyed by
 * the bytes of the character, one level per byte, at most four levels. Per node and byte value a flag
 * says whether the byte is invalid (0), continues a character (1) or completes one (4). The byte tree of
 * a locale's class table defines the code set itself. Keys are prefix-free.
 *
 * Text form, written by _gl_fprintf_multi and read by _gl_fscanf_multi (hexadecimal digits are written in
 * lower case and read in either case):
 *
 *   "%d %d %d " longest key, shortest key, flags; the default element (element writer); "\n"
 *   uncompressed (flags bit 1 clear): the root node, where a node is
 *     "%d %d\n" (has flags 1/0, has data 1/0), its flag array, its data array, then its children in
 *     increasing byte order of the flags that are 1
 *   compressed (flags bit 1 set): "%d %d\n" shared flag arrays, shared data arrays; the flag arrays;
 *     the data arrays; then the nodes depth first as "%d %d %u %u\n" (has flags, has data, flag-array
 *     index, data-array index) followed by their children
 *   an array: runs "%02x%03x%03x" (first index, value count, repeat count), the values ("%02x" per
 *     flag, or the element writer per element), "\n"; ended by "0000000\n"
 *
 * Elements of the locale files are 16-bit values written as four hexadecimal digits (gl_multi_put_u16,
 * gl_multi_get_u16).
 */
#ifndef TSN_ZODADO_CODETABLE_H
#define TSN_ZODADO_CODETABLE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a node's bytes. */
enum { GL_MULTI_INVALID = 0, GL_MULTI_MORE = 1, GL_MULTI_COMPLETE = 4 };

/* Table flags. */
enum { GL_MULTI_MARK_COMPLETE = 0x1, GL_MULTI_COMPRESSED = 0x2 };

/* Read errors of a table. A text that is not a table is "malformed" (11), as for the other sections of a
 * locale file, and never the memory error 3: a damaged file must not read as a machine out of memory. */
enum { GL_MULTI_ERR_TOO_LONG = 21, GL_MULTI_ERR_MALFORMED = 11 };

typedef struct gl_multi_node {
    int child_count;
    int flag_index;           /* compressed tables: index into the shared flag arrays, else -1 */
    int data_index;           /* compressed tables: index into the shared data arrays, else -1 */
    unsigned char *flags;     /* 256 entries or NULL */
    unsigned char *child_index; /* 256 entries or NULL */
    unsigned char *data;      /* 256 elements (stride 1 << stride_shift) or NULL */
    struct gl_multi_node **children;
    int children_slots;       /* 256 for a tree built by insertion, child_count for one read from text */
    int children_block;       /* 1 when the children array and the child nodes are one block (a tree read);
                                 2 for a record of a table image read in place, whose arrays and children
                                 are distances from the record (codetable_nodes.h reads every node) */
} gl_multi_node;

typedef struct gl_multi_table {
    int element_size;
    int longest;
    int shortest;
    unsigned int flags;
    int data_arrays;
    int flag_arrays;
    int index_arrays;
    int read_error;
    gl_multi_node root;
    unsigned char *default_element;
    int stride_shift;
    unsigned char **shared_flags; /* compressed tables only */
    unsigned char **shared_data;
    int *shared_child_counts;     /* tables read in compressed form: flags equal to 1 per shared array */
    unsigned char *shared_child_index; /* tables read in compressed form: the child index of each shared flag
                                          array that continues some byte (256 bytes each), which the nodes
                                          using that array point into */
    int shared_flag_count;
    int shared_data_count;
    int borrowed; /* 1: the tree belongs to the process's store of tables read (tablestore.h), so this table
                     only reads it and frees no more than itself and its default element */
    unsigned char *tree_block; /* tables read in compressed form from a table image: the shared arrays, their
                                  child indexes and every node below the root with the children arrays, in
                                  one block that is freed whole; for a tree read in place, the root's
                                  children array alone; NULL otherwise */
    const unsigned char *flags_in_place; /* tables read in place from a table image: their shared flag
                                            arrays one after another in the image, and their data arrays
                                            (the lists shared_flags and shared_data are then NULL); NULL
                                            otherwise */
    const unsigned char *data_in_place;
} gl_multi_table;

/* A key: its length (1..4) and its bytes, first byte first. */
typedef struct gl_multi_key {
    int length;
    unsigned char bytes[4];
} gl_multi_key;

typedef void (*gl_multi_element_writer)(FILE *stream, const void *element);
typedef int (*gl_multi_element_reader)(FILE *stream, void *element, int element_size);

gl_multi_table *_gl_create_multi(int element_size, unsigned int flags, const void *default_element);
int _gl_insert_desc_multi(const gl_multi_key *key, const void *element, gl_multi_table *table);
int _gl_multi_max_length(const gl_multi_table *table);
int _gl_multi_min_length(const gl_multi_table *table);
int _gl_multi_err(const gl_multi_table *table);
void _gl_multi_node_count(const gl_multi_table *table, int *data_arrays, int *flag_arrays, int *index_arrays);
void _gl_free_multi(gl_multi_table *table);

/* Lookups. The error (1 not a character, 7 cut short) is stored through _gl_ext_errno(error_object). */
const void *_gl_retrieve_desc_multi(const gl_multi_key *key, const gl_multi_table *table);
const void *_gl_retrieve_text_multi(const void *text, const gl_multi_table *table, int *length,
                                    void *error_object);
const void *_gl_retrieve_text_multi_nl(const void *text, const gl_multi_table *table, void *error_object);
int _gl_retrieve_text_multi_nv(const void *text, const gl_multi_table *table, void *error_object);
const void *_gl_retrieve_text_multi_limit(const void *text, const gl_multi_table *table, int limit,
                                          int *length, void *error_object);
const void *_gl_retrieve_text_multi_limit_nl(const void *text, const gl_multi_table *table, int limit,
                                             void *error_object);
/* unit_width is 2 or 4 (the conversion descriptor's source width). */
const void *_gl_retrieve_little_endian_unicode_limit(const void *unit, const gl_multi_table *table, int limit,
                                                     int unit_width, void *error_object);
const void *_gl_retrieve_wchar_multi_nl(void *error_object, unsigned int wc, const gl_multi_table *table);

/* Text form. */
void _gl_fprintf_multi(FILE *stream, gl_multi_table *table, gl_multi_element_writer writer);
int _gl_fscanf_multi(FILE *stream, gl_multi_table *table, int longest_allowed, gl_multi_element_reader reader);

int _gl_compress_multi(gl_multi_table *table);

/* The element writer and reader of the locale files: a 16-bit value as four hexadecimal digits. */
void gl_multi_put_u16(FILE *stream, const void *element);
int gl_multi_get_u16(FILE *stream, void *element, int element_size);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_CODETABLE_H */
