// Source locations: single 32-bit numbers that a line-map set maps back to
// file, line and column.
#ifndef LIBPQZ_LINE_MAP_H
#define LIBPQZ_LINE_MAP_H

#include <cstddef>

typedef unsigned int source_location;
typedef source_location location_t;
typedef unsigned int linenum_type;

#define UNKNOWN_LOCATION ((source_location)0)
#define BUILTINS_LOCATION ((source_location)1)
#define RESERVED_LOCATION_COUNT 2

enum lc_reason { LC_ENTER = 0, LC_LEAVE, LC_RENAME, LC_RENAME_VERBATIM };

struct line_map {
  const char *to_file;
  linenum_type to_line;
  source_location start_location;
  int included_from; // index of the including map, -1 for a main file
  unsigned char reason;
  unsigned char sysp;
  unsigned int column_bits : 8;
};

typedef void *(*line_map_realloc)(void *, size_t);

struct line_maps {
  line_map *maps;
  unsigned int allocated;
  unsigned int used;
  unsigned int cache;
  int last_listed;
  unsigned int depth;
  bool trace_includes;
  source_location highest_location;
  source_location highest_line;
  unsigned int max_column_hint;
  line_map_realloc reallocator;
};

struct expanded_location {
  const char *file;
  int line;
  int column;
  bool sysp;
};

#define MAIN_FILE_P(MAP) ((MAP)->included_from < 0)
#define INCLUDED_FROM(SET, MAP) (&(SET)->maps[(MAP)->included_from])
#define SOURCE_LINE(MAP, LOC) \
  ((((LOC) - (MAP)->start_location) >> (MAP)->column_bits) + (MAP)->to_line)
#define SOURCE_COLUMN(MAP, LOC) \
  (((LOC) - (MAP)->start_location) & ((1u << (MAP)->column_bits) - 1))
#define LAST_SOURCE_LINE(MAP) SOURCE_LINE(MAP, (MAP)[1].start_location - 1)

extern line_maps *line_table;

void linemap_init(line_maps *set);
void linemap_free(line_maps *set);
void linemap_check_files_exited(line_maps *set);
const line_map *linemap_add(line_maps *set, lc_reason reason, unsigned int sysp, const char *to_file,
                            linenum_type to_line);
source_location linemap_line_start(line_maps *set, linenum_type to_line, unsigned int max_column_hint);
source_location linemap_position_for_column(line_maps *set, unsigned int to_column);
// Null for an empty set.
const line_map *linemap_lookup(line_maps *set, source_location location);
expanded_location expand_location(source_location location);

#endif
