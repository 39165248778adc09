/* lcoformat.h: the layout of the locale library's data files, shared by their readers in this folder and
 * by the build-time tools that write them.
 *
 * A locale object file (".lco") is text: three header lines, the code-set name, then one section per
 * category opened by its marker line. Numbers are ASCII. The tokens:
 *
 *   INT       optional white space, optional sign, decimal digits
 *   HEX(n)    exactly n hexadecimal digits, no separator (the writer uses lower case)
 *   WCHAR     white space, then HEX(8): a character's bytes packed big-endian into 32 bits
 *   STRING    INT length L; when L > 0 one blank and 2L hexadecimal digits (the bytes); then white space
 *   GROUP     INT n (0..15), then n times INT, each followed by white space
 *   LIST      INT count, white space, then count STRING
 *   MULTI     a code table in its text form (codetable.h), 16-bit elements written as HEX(4), keys of at
 *             most 4 bytes
 *
 * File layout (the writer's reference; every limit below is checked by the reader):
 *
 *   FILE_TYPE=locale_object\n
 *   COMPILER_VERSION=11\n
 *   <key>=N\n                       N = number of header lines counted from the first (3 .. 64); the
 *                                   N - 3 lines that follow are skipped
 *   <code-set name>\n               1 .. GL_LCO_CSNAME_MAX characters, a name of the code-set registry
 *   ### LC_CTYPE\n
 *     MULTI classes (element: class mask)
 *     INT m, then m times: INT mask, white space, a word (the class name)
 *     MULTI case (element: index 1..n into the pairs, 0 none)
 *     INT n, then n times WCHAR upper, WCHAR lower
 *     rest of the line: "%lf" case growth factor, or nothing (the factor is then 4.0)
 *   ### LC_COLLATE\n
 *     "as_specified\n" (the rest follows) or "thai_smo\n" (nothing follows)
 *     MULTI collation (element: weight row)
 *     six INT: codepoint_order max_row pass_count elem_count exp_count max_weight
 *     pass_count times HEX(4) pass flag (1 forward, 2 backward), no separators
 *     elem_count times: white space, HEX(1) k, HEX(4) weight row, k WCHAR
 *     exp_count times: white space, HEX(1) k, k WCHAR
 *     for each row 0..max_row, for each pass: white space, HEX(4) weight
 *   ### LC_NUMERIC\n   STRING decimal_point, STRING thousands_sep, GROUP grouping,
 *                      STRING positive sign, STRING negative sign
 *   ### LC_MONETARY\n  STRING int_curr_symbol, currency_symbol, mon_decimal_point, mon_thousands_sep,
 *                      GROUP mon_grouping, STRING positive_sign, negative_sign, then eight INT:
 *                      int_frac_digits frac_digits p_cs_precedes p_sep_by_space n_cs_precedes
 *                      n_sep_by_space p_sign_posn n_sign_posn (2147483647 = not given)
 *   ### LC_TIME\n      calendar line ("gregorian\n", "hebrew\n", "islamic\n", "arabic\n"),
 *                      7 STRING abday, 7 STRING day, LIST abmon, LIST mon,
 *                      STRING d_t_fmt d_fmt t_fmt am pm t_fmt_ampm, LIST era,
 *                      STRING era_d_fmt era_t_fmt era_d_t_fmt, LIST alt_digits
 *   ### LC_MESSAGES\n  four STRING
 *
 * Era string: "+|-:offset:yyyy/mm/dd:(+*|-*|yyyy/mm/dd):name:second name:year format", every number an
 * optional '-' and at most GL_LCO_ERA_DIGITS_MAX digits.
 *
 * Weights: bit 0x4000 marks an expansion whose index is the low 14 bits, bit 0x8000 a tie broken by the
 * character itself; a row whose weight is 1 in every pass is ignored.
 */
#ifndef TSN_ZODADO_LCOFORMAT_H
#define TSN_ZODADO_LCOFORMAT_H

#define GL_LCO_FILE_TYPE "FILE_TYPE=locale_object"
#define GL_LCO_COMPILER_VERSION "COMPILER_VERSION=11"
#define GL_LCO_VERSION "11"
#define GL_LCO_SUBDIR "lc"
#define GL_LCO_EXTENSION ".lco"

/* Header: the key line and the lines it announces. */
#define GL_LCO_HEADER_LINES_MIN 3
#define GL_LCO_HEADER_LINES_MAX 64
/* Longest text line of the header and of the section search, newline included. */
#define GL_LCO_LINE_MAX 128
/* Longest code-set name (the registry's limit). */
#define GL_LCO_CSNAME_MAX 21

/* Section markers, in the order of a whole-locale file. */
#define GL_LCO_MARKER_CTYPE "### LC_CTYPE\n"
#define GL_LCO_MARKER_COLLATE "### LC_COLLATE\n"
#define GL_LCO_MARKER_NUMERIC "### LC_NUMERIC\n"
#define GL_LCO_MARKER_MONETARY "### LC_MONETARY\n"
#define GL_LCO_MARKER_TIME "### LC_TIME\n"
#define GL_LCO_MARKER_MESSAGES "### LC_MESSAGES\n"

/* LC_CTYPE */
#define GL_LCO_CLASSNAME_MAX 127 /* characters of a locale-defined class name */
#define GL_LCO_CLASSES_MAX 32    /* locale-defined classes */
#define GL_LCO_CASE_PAIRS_MAX 65535
#define GL_LCO_CASE_FACTOR_DEFAULT 4.0

/* LC_COLLATE */
#define GL_LCO_COLL_AS_SPECIFIED "as_specified\n"
#define GL_LCO_COLL_THAI "thai_smo\n"
#define GL_LCO_PASSES_MAX 8
#define GL_LCO_ROWS_MAX 65536      /* max_row + 1: a row is a 16-bit element */
#define GL_LCO_ELEMENTS_MAX 65536
#define GL_LCO_EXPANSIONS_MAX 16384 /* an expansion index has 14 bits */
#define GL_LCO_ELEM_CHARS_MAX 15    /* characters of an element or expansion: HEX(1) */
#define GL_LCO_PASS_FORWARD 1
#define GL_LCO_PASS_BACKWARD 2
#define GL_LCO_WEIGHT_IGNORE 1
#define GL_LCO_WEIGHT_EXPANSION 0x4000
#define GL_LCO_WEIGHT_TIEBREAK 0x8000
#define GL_LCO_WEIGHT_INDEX_MASK 0x3FFF

/* LC_NUMERIC, LC_MONETARY */
#define GL_LCO_GROUP_MAX 15
#define GL_LCO_MONETARY_UNSET 2147483647

/* Strings and lists of every section */
#define GL_LCO_STRING_MAX 4096 /* bytes of one STRING */
#define GL_LCO_LIST_MAX 256    /* entries of a LIST */
#define GL_LCO_ERA_DIGITS_MAX 9

/* Calendar lines of LC_TIME and their numbers. */
#define GL_LCO_CAL_GREGORIAN "gregorian\n"
#define GL_LCO_CAL_HEBREW "hebrew\n"
#define GL_LCO_CAL_ISLAMIC "islamic\n"
#define GL_LCO_CAL_ARABIC "arabic\n"

/* Code tables inside the locale files: 16-bit elements as four hexadecimal digits, keys of 1..4 bytes. */
#define GL_LCO_ELEMENT_SIZE 2
#define GL_LCO_ELEMENT_DIGITS 4
#define GL_LCO_KEY_MAX 4

/* The code-set registry: "name number" lines; names of at most 21 characters. */
#define GL_REGISTRY_FILE "registry"
#define GL_REGISTRY_SUBDIR "cm"
#define GL_REGISTRY_VERSION "3"
#define GL_REGISTRY_NAME_MAX 21
#define GL_CS_UNKNOWN 0xE000

/* Conversion files: SSSSTTTT.cvo under rir/cv9 or rir/cv. */
#define GL_CVO_SUBDIR "cv"
#define GL_CVO_VERSION "9"

#endif /* TSN_ZODADO_LCOFORMAT_H */
