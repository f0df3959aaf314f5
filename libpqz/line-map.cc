#include "libpqz/line-map.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/intl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

line_maps *line_table = nullptr;

void linemap_init(line_maps *set) {
  std::memset(set, 0, sizeof *set);
  set->last_listed = -1;
  set->highest_location = RESERVED_LOCATION_COUNT - 1;
  set->highest_line = RESERVED_LOCATION_COUNT - 1;
}

void linemap_check_files_exited(line_maps *set) {
  if (set->used == 0)
    return;
  for (const line_map *map = &set->maps[set->used - 1]; !MAIN_FILE_P(map); map = INCLUDED_FROM(set, map))
    std::fprintf(stderr, "line-map: file \"%s\" entered but not left\n", map->to_file);
}

void linemap_free(line_maps *set) {
  if (set->maps != nullptr) {
    linemap_check_files_exited(set);
    std::free(set->maps);
    set->maps = nullptr;
  }
}

const line_map *linemap_add(line_maps *set, lc_reason reason, unsigned int sysp, const char *to_file,
                            linenum_type to_line) {
  source_location start_location = set->highest_location + 1;
  if (set->used != 0 && start_location < set->maps[set->used - 1].start_location)
    std::abort();

  if (set->used == set->allocated) {
    line_map_realloc reallocator = set->reallocator != nullptr ? set->reallocator : xrealloc;
    set->allocated = 2 * set->allocated + 256;
    set->maps = static_cast<line_map *>(reallocator(set->maps, set->allocated * sizeof(line_map)));
    std::memset(&set->maps[set->used], 0, (set->allocated - set->used) * sizeof(line_map));
  }
  line_map *map = &set->maps[set->used];

  if (to_file != nullptr && *to_file == '\0' && reason != LC_RENAME_VERBATIM)
    to_file = "<stdin>";
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  // Keep the maps consistent whatever the caller does.
  if (set->depth == 0) {
    reason = LC_ENTER;
  } else if (reason == LC_LEAVE) {
    line_map *from;
    bool error;
    if (MAIN_FILE_P(map - 1)) {
      if (to_file == nullptr) {
        set->depth--;
        return nullptr;
      }
      error = true;
      reason = LC_RENAME;
      from = map - 1;
    } else {
      from = INCLUDED_FROM(set, map - 1);
      error = to_file != nullptr && std::strcmp(from->to_file, to_file) != 0;
    }
    if (error)
      std::fprintf(stderr, "line-map: file \"%s\" left but not entered\n", to_file);
    if (error || to_file == nullptr) {
      to_file = from->to_file;
      to_line = SOURCE_LINE(from, from[1].start_location);
      sysp = from->sysp;
    }
  }

  map->reason = static_cast<unsigned char>(reason);
  map->sysp = static_cast<unsigned char>(sysp);
  map->start_location = start_location;
  map->to_file = to_file;
  map->to_line = to_line;
  set->cache = set->used++;
  map->column_bits = 0;
  set->highest_location = start_location;
  set->highest_line = start_location;
  set->max_column_hint = 0;

  if (reason == LC_ENTER) {
    map->included_from = set->depth == 0 ? -1 : static_cast<int>(set->used - 2);
    set->depth++;
    if (set->trace_includes) {
      for (unsigned int i = set->depth; --i;)
        std::putc('.', stderr);
      std::fprintf(stderr, " %s\n", map->to_file);
    }
  } else if (reason == LC_RENAME) {
    map->included_from = map[-1].included_from;
  } else if (reason == LC_LEAVE) {
    set->depth--;
    map->included_from = INCLUDED_FROM(set, map - 1)->included_from;
  }
  return map;
}

source_location linemap_line_start(line_maps *set, linenum_type to_line, unsigned int max_column_hint) {
  line_map *map = &set->maps[set->used - 1];
  source_location highest = set->highest_location;
  linenum_type last_line = SOURCE_LINE(map, set->highest_line);
  long long line_delta = static_cast<long long>(to_line) - last_line;
  source_location r;
  if (line_delta < 0 || (line_delta > 10 && line_delta * map->column_bits > 1000) ||
      max_column_hint >= (1u << map->column_bits) || (max_column_hint <= 80 && map->column_bits >= 10)) {
    unsigned int column_bits;
    if (max_column_hint > 100000 || highest > 0xC0000000) {
      // Ridiculous columns or a huge number of locations: no columns.
      max_column_hint = 0;
      if (highest > 0xF0000000)
        return 0;
      column_bits = 0;
    } else {
      column_bits = 7;
      while (max_column_hint >= (1u << column_bits))
        column_bits++;
      max_column_hint = 1u << column_bits;
    }
    // A map of a single line can simply take the new column bits.
    if (line_delta < 0 || last_line != map->to_line || SOURCE_COLUMN(map, highest) >= (1u << column_bits))
      map = const_cast<line_map *>(linemap_add(set, LC_RENAME, map->sysp, map->to_file, to_line));
    map->column_bits = column_bits;
    r = map->start_location + ((to_line - map->to_line) << column_bits);
  } else {
    max_column_hint = set->max_column_hint;
    r = set->highest_line + (static_cast<source_location>(line_delta) << map->column_bits);
  }
  set->highest_line = r;
  if (r > set->highest_location)
    set->highest_location = r;
  set->max_column_hint = max_column_hint;
  return r;
}

source_location linemap_position_for_column(line_maps *set, unsigned int to_column) {
  source_location r = set->highest_line;
  if (to_column >= set->max_column_hint) {
    if (r >= 0xC000000 || to_column > 100000)
      return r; // columns disabled
    line_map *map = &set->maps[set->used - 1];
    r = linemap_line_start(set, SOURCE_LINE(map, r), to_column + 50);
  }
  r = r + to_column;
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}

const line_map *linemap_lookup(line_maps *set, source_location line) {
  if (set->used == 0)
    return nullptr;
  unsigned int mn = set->cache;
  unsigned int mx = set->used;
  const line_map *cached = &set->maps[mn];
  if (line >= cached->start_location) {
    if (mn + 1 == mx || line < cached[1].start_location)
      return cached;
  } else {
    mx = mn;
    mn = 0;
  }
  while (mx - mn > 1) {
    unsigned int md = (mn + mx) / 2;
    if (set->maps[md].start_location > line)
      mx = md;
    else
      mn = md;
  }
  set->cache = mn;
  return &set->maps[mn];
}

expanded_location expand_location(source_location loc) {
  expanded_location xloc = {nullptr, 0, 0, false};
  if (loc < RESERVED_LOCATION_COUNT) {
    if (loc == BUILTINS_LOCATION)
      xloc.file = _("<built-in>");
    return xloc;
  }
  const line_map *map = line_table != nullptr ? linemap_lookup(line_table, loc) : nullptr;
  if (map == nullptr)
    return xloc;
  xloc.file = map->to_file;
  xloc.line = static_cast<int>(SOURCE_LINE(map, loc));
  xloc.column = static_cast<int>(SOURCE_COLUMN(map, loc));
  xloc.sysp = map->sysp != 0;
  return xloc;
}
