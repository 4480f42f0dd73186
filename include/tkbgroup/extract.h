/* The extract format of the hosts, as a C interface (libtkbhost.so): the rules by which
   tkb-group and tkb-serve turn the rows of a CSV extract into grouping requests, and the rows
   their CSV output writes for each response, for a host in another language (the Python
   package calls it through ctypes), so that every host reads and writes extracts alike.

   An extract reader (tkbx_extract) is opened from the plug-in's schema document (CS_GetSchema)
   and a mode name. It is then given the header cells (tkbx_extract_header), which are checked
   against the mode: a header that does not fit is refused with the message tkb-group gives.
   After a header that fits, rows of cells (tkbx_extract_rows, then tkbx_extract_finish at the
   end) complete units: a request per spell (adjacent rows with the same spell column value;
   without a spell column each row is a spell, numbered by its row) or a rejected row. The host
   groups each request through the plug-in and gives the response text to tkbx_extract_render,
   which adds the episode, spell and error rows of tkb-group's CSV output to three tables.

   Texts are UTF-8 bytes with their lengths; they need not end in NUL, and every text the
   library returns also ends in one. What the library returns is owned by it: a text, a unit
   or a table stays valid until the next call on the same reader that changes it (as named
   below) or tkbx_extract_close. A reader must not be used by two threads at once; two readers
   are independent. No call throws: each returns a TKBX_ status, and when it is not TKBX_OK,
   tkbx_extract_message says why.

       tkbx_extract* x;
       if (tkbx_extract_open(schema, schema_length, "APC", 3, &x) != TKBX_OK) ...message...
       if (tkbx_extract_header(x, header_text, header_lengths, header_cells) != TKBX_OK) ...
       tkbx_extract_rows(x, text, lengths, cells_per_row, rows);
       units = tkbx_extract_units(x, &count);  // group each request, then tkbx_extract_render
       tkbx_extract_finish(x);                 // the last spell, then its units as above
       tkbx_extract_table(x, TKBX_EPISODES, &table);
       tkbx_extract_close(x);
*/
#ifndef TKBGROUP_EXTRACT_H_
#define TKBGROUP_EXTRACT_H_

#include <stddef.h>
#include <stdint.h>

#define TKBX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. */
#define TKBX_OK 0
#define TKBX_REFUSED 1 /* the input does not fit: a header refused */
#define TKBX_ERROR 2   /* a bad argument, a call out of order, a schema or mode not found */

/* The kinds of a unit. */
#define TKBX_REQUEST 0  /* a grouping request */
#define TKBX_REJECTED 1 /* a row that cannot be grouped; its text says why */

/* The three tables of the CSV output. */
#define TKBX_EPISODES 1
#define TKBX_SPELLS 2
#define TKBX_ERRORS 3

/* The lists of texts the header check leaves. */
#define TKBX_PROBLEMS 0 /* one line per problem of a refused header */
#define TKBX_NOTES 1    /* notes on a header that fits: unknown columns ignored, no spell column */

typedef struct tkbx_extract tkbx_extract;

typedef struct tkbx_unit {
  int kind;             /* TKBX_REQUEST or TKBX_REJECTED */
  uint64_t first_row;   /* 1-based, among the rows given to this reader, where the unit starts */
  uint64_t rows;        /* the rows the unit covers (a spell's episodes; 1 for a rejected row) */
  const char* spell_id; /* the spell's id ("" for a rejected row) */
  size_t spell_id_length;
  const char* text; /* the request document (JSON), or why the row was rejected */
  size_t text_length;
} tkbx_unit;

/* Cells row after row: cell i is `lengths[i]` bytes of `text`, after the cells before it. */
typedef struct tkbx_table {
  size_t rows;
  size_t columns;
  const char* text;
  const size_t* lengths;
} tkbx_table;

/* Opens a reader for mode `mode` of the schema document `schema`. *extract is set even when the
   status is not TKBX_OK, so that tkbx_extract_message can say why (and it must be closed then
   too); it is NULL only when no memory was left for it. */
TKBX_EXPORT int tkbx_extract_open(const char* schema, size_t schema_length, const char* mode,
                                  size_t mode_length, tkbx_extract** extract);

/* Frees the reader and everything it returned. NULL is allowed. */
TKBX_EXPORT void tkbx_extract_close(tkbx_extract* extract);

/* Why the last call that did not return TKBX_OK failed (a header's refusal lists its problems,
   one a line, and how to mend them); "" after a call that succeeded. */
TKBX_EXPORT const char* tkbx_extract_message(const tkbx_extract* extract, size_t* length);

/* Sets an option, before the header. Names and values:
     "spell-column"          the column of the spell ids (default "SpellId"; another name must
                             be in the header)
     "allow-unknown-columns" "true": unknown columns are ignored (and noted), not refused
     "allow-switch"          how the user asks for that, named in a refusal it would mend
     "rows-before"           the rows of extracts read before this one, in decimal, so that
                             rows taken as spells are numbered on
     "delimiter"             the one-byte delimiter the caller cut the rows by (for the
                             refusal of a header that looks cut by another)
     "delimiter-switch"      how the user asks for another delimiter
     "tariff"                the path of a tariff CSV file (as tkb-group --tariff reads it):
                             the requests then ask for the items their price needs, and the
                             episode and spell tables get the price columns; a file that
                             cannot be read or does not fit is TKBX_REFUSED, with the file,
                             line and column in the message */
TKBX_EXPORT int tkbx_extract_option(tkbx_extract* extract, const char* name, size_t name_length,
                                    const char* value, size_t value_length);

/* Checks the header, `count` cells (see tkbx_table for `text` and `lengths`): TKBX_OK when it
   fits the mode, TKBX_REFUSED with the refusal as the message otherwise. Once only. */
TKBX_EXPORT int tkbx_extract_header(tkbx_extract* extract, const char* text, const size_t* lengths,
                                    size_t count);

/* The texts of list `list` (TKBX_PROBLEMS or TKBX_NOTES) left by the header check. */
TKBX_EXPORT size_t tkbx_extract_text_count(const tkbx_extract* extract, int list);
TKBX_EXPORT const char* tkbx_extract_text(const tkbx_extract* extract, int list, size_t index,
                                          size_t* length);

/* Whether the header has the spell column (else each row is a spell); 0 before the header. */
TKBX_EXPORT int tkbx_extract_has_spell_column(const tkbx_extract* extract);

/* Gives `row_count` data rows, row r having `cells_per_row[r]` cells, their texts and lengths
   one after another as in tkbx_table. The units the rows complete replace those of the call
   before. A spell still open at the last row waits for the next rows or tkbx_extract_finish. */
TKBX_EXPORT int tkbx_extract_rows(tkbx_extract* extract, const char* text, const size_t* lengths,
                                  const size_t* cells_per_row, size_t row_count);

/* The end of the rows: the units are then the spell still open, if any. */
TKBX_EXPORT int tkbx_extract_finish(tkbx_extract* extract);

/* The units completed by the last tkbx_extract_rows or tkbx_extract_finish. */
TKBX_EXPORT const tkbx_unit* tkbx_extract_units(const tkbx_extract* extract, size_t* count);

/* Adds to the tables the rows of `response`, the response text to the request of spell
   `spell_id`, as tkb-group's CSV output writes them; a text that is no grouping response gets
   an error row of level "input" whose value is `label` (where the spell starts). */
TKBX_EXPORT int tkbx_extract_render(tkbx_extract* extract, const char* response,
                                    size_t response_length, const char* spell_id,
                                    size_t spell_id_length, const char* label, size_t label_length);

/* The rows rendered into table `table` (TKBX_EPISODES, TKBX_SPELLS or TKBX_ERRORS) since the
   last tkbx_extract_clear, or with `names` non-zero its one row of column names. */
TKBX_EXPORT int tkbx_extract_table(const tkbx_extract* extract, int table, int names,
                                   tkbx_table* out);

/* Empties the three tables. */
TKBX_EXPORT void tkbx_extract_clear(tkbx_extract* extract);

/* The comparison of spells grouped under two releases of the reference data, as tkb-group
   --compare writes it: the host groups each spell under the first release and under the second
   (the plug-in holds one processor per process: one after the other, or in two processes) and
   gives both responses to tkbx_compare_add, which adds the spell's row of the comparison file
   to a table and counts it into the summary. Like a reader, a comparison must not be used by two
   threads at once, and what it returns stays valid until the next call on it. */
typedef struct tkbx_compare tkbx_compare;

/* NULL when no memory is left. */
TKBX_EXPORT tkbx_compare* tkbx_compare_open(void);
TKBX_EXPORT void tkbx_compare_close(tkbx_compare* compare);

/* Prices the spells, before the first is added: those of the first release with the tariff CSV
   file at `tariff_a`, those of the second with the one at `tariff_b` (a length of 0: `tariff_a`
   again), as tkb-group --tariff and --compare-tariff read them for the plug-in whose schema
   document is `schema`. The table then has the price columns and the summary the values. The
   requests must ask for the items their price needs, as a reader with the option "tariff" makes
   them. A file that cannot be read or does not fit is TKBX_REFUSED, and tkbx_compare_message
   names it, with the line and column; the comparison stays unpriced then. */
TKBX_EXPORT int tkbx_compare_tariffs(tkbx_compare* compare, const char* schema,
                                     size_t schema_length, const char* tariff_a,
                                     size_t tariff_a_length, const char* tariff_b,
                                     size_t tariff_b_length);

/* Why the last tkbx_compare_tariffs that did not return TKBX_OK failed. */
TKBX_EXPORT const char* tkbx_compare_message(const tkbx_compare* compare, size_t* length);

/* Adds spell `spell_id` of mode `mode` answered `response_a` under the first release and
   `response_b` under the second; a response that is NULL, or no grouping response, stands for a
   spell that got no answer. */
TKBX_EXPORT int tkbx_compare_add(tkbx_compare* compare, const char* spell_id,
                                 size_t spell_id_length, const char* mode, size_t mode_length,
                                 const char* response_a, size_t response_a_length,
                                 const char* response_b, size_t response_b_length);

/* The rows added, or with `names` non-zero the one row of column names. */
TKBX_EXPORT int tkbx_compare_table(const tkbx_compare* compare, int names, tkbx_table* out);

/* The counts so far as one JSON object: the members of the "Compare" object of tkb-group's
   summary that the spells give (its counts, "ByMode" and "Transitions"). */
TKBX_EXPORT const char* tkbx_compare_summary(tkbx_compare* compare, size_t* length);

/* Why the plug-in does not prepare over the data folder `folder` (ending with "/") with the data
   key `key` (NULL, or a length of 0, for the built-in default key): the library's own
   preparation is run in this library, apart from any plug-in loaded, and its first fault put in
   the words the hosts use (a missing or unreadable table file, the row of a table that names a
   missing list, a key that does not decipher the data, a mode that lacks a table). TKBX_OK with
   the message "" when the data prepares, TKBX_REFUSED with the reason otherwise. `give_packed`
   is how the caller's user names a folder of packed tables ("--data PACKED/"), for the advice on
   a folder that holds the plaintext tables. The message stays valid until the next call of this
   function on the same thread. The key is not kept. */
TKBX_EXPORT int tkbx_prepare_problem(const char* folder, size_t folder_length, const char* key,
                                     size_t key_length, const char* give_packed,
                                     size_t give_packed_length, const char** message,
                                     size_t* message_length);

#ifdef __cplusplus
}
#endif

#endif /* TKBGROUP_EXTRACT_H_ */
