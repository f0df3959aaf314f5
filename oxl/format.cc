// Format recognition: which vector's recogniser accepts a file.
#include <cstdlib>

#include "oxl/internal.h"
#include "oxl/targets.h"

const char *oxl_format_string(oxl_format format) {
  if (int(format) < int(oxl_unknown) || int(format) >= int(oxl_type_end)) return "invalid";
  switch (format) {
  case oxl_object: return "object";
  case oxl_archive: return "archive";
  case oxl_core: return "core";
  default: return "unknown";
  }
}

bool oxl_check_format(oxl *abfd, oxl_format format) { return oxl_check_format_matches(abfd, format, nullptr); }

bool oxl_check_format_matches(oxl *abfd, oxl_format format, char ***matching) {
  if (matching) *matching = nullptr;
  if ((abfd->direction != read_direction && abfd->direction != both_direction) || int(format) < int(oxl_unknown) ||
      int(format) >= int(oxl_type_end)) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  if (abfd->format != oxl_unknown) return abfd->format == format;

  const oxl_target *save_targ = abfd->target;
  const oxl_target *right_targ = nullptr;
  const oxl_target *ar_right_targ = nullptr;
  const oxl_target **matching_vector = nullptr;
  int match_count = 0;
  int ar_match_index = int(_oxl_target_vector_entries);
  const oxl_target *const *target;

  if (matching) {
    matching_vector =
        static_cast<const oxl_target **>(oxl_malloc(2 * _oxl_target_vector_entries * sizeof(*matching_vector)));
    if (!matching_vector) return false;
  }
  abfd->format = format;

  auto fail = [&]() {
    abfd->target = save_targ;
    abfd->format = oxl_unknown;
    free(matching_vector);
    return false;
  };
  auto succeed = [&](const oxl_target *t) {
    abfd->target = t;
    if (abfd->direction == both_direction) abfd->bits |= OXL_OUTPUT_HAS_BEGUN;
    free(matching_vector);
    return true;
  };

  if (!(abfd->bits & OXL_TARGET_DEFAULTED)) {
    if (oxl_seek(abfd, 0, SEEK_SET) != 0) return fail();
    right_targ = abfd->target->check_format[format](abfd);
    if (right_targ) return succeed(right_targ);
    if (format == oxl_archive && save_targ == &oxl_binary_vec) {
      oxl_set_error(oxl_error_file_not_recognized);
      return fail();
    }
  }

  for (target = oxl_target_vector; *target; target++) {
    if (*target == &oxl_binary_vec) continue;
    if (!(abfd->bits & OXL_TARGET_DEFAULTED) && *target == save_targ) continue;
    abfd->target = *target;
    if (oxl_seek(abfd, 0, SEEK_SET) != 0) return fail();
    oxl_set_error(oxl_error_wrong_format);
    const oxl_target *temp = abfd->target->check_format[format](abfd);
    if (temp) {
      if (format != oxl_archive || (abfd->bits & OXL_HAS_ARMAP)) {
        if (temp == oxl_default_vector[0]) return succeed(temp);
        if (matching_vector) matching_vector[match_count] = temp;
        match_count++;
        right_targ = temp;
      } else {
        if (ar_right_targ != oxl_default_vector[0]) ar_right_targ = *target;
        if (matching_vector) matching_vector[ar_match_index] = *target;
        ar_match_index++;
      }
    } else {
      oxl_error_type err = oxl_get_error();
      if (err == oxl_error_wrong_object_format || err == oxl_error_file_ambiguously_recognized) {
        if (ar_right_targ != oxl_default_vector[0]) ar_right_targ = *target;
        if (matching_vector) matching_vector[ar_match_index] = *target;
        ar_match_index++;
      } else if (err != oxl_error_wrong_format) {
        return fail();
      }
    }
  }

  if (match_count == 0) {
    if (ar_right_targ && ar_right_targ == oxl_default_vector[0]) return succeed(ar_right_targ);
    match_count = ar_match_index - int(_oxl_target_vector_entries);
    if (matching_vector && match_count > 1)
      for (int i = 0; i < match_count; i++)
        matching_vector[i] = matching_vector[i + int(_oxl_target_vector_entries)];
    right_targ = ar_right_targ;
  }

  if (match_count == 1) return succeed(right_targ);
  if (match_count == 0) {
    oxl_set_error(oxl_error_file_not_recognized);
    return fail();
  }
  abfd->target = save_targ;
  abfd->format = oxl_unknown;
  oxl_set_error(oxl_error_file_ambiguously_recognized);
  if (matching) {
    // The caller frees the array of names, not the names.
    const char **names = reinterpret_cast<const char **>(matching_vector);
    for (int i = 0; i < match_count; i++) names[i] = matching_vector[i]->name;
    names[match_count] = nullptr;
    *matching = const_cast<char **>(names);
  } else {
    free(matching_vector);
  }
  return false;
}

bool oxl_set_format(oxl *abfd, oxl_format format) {
  if (abfd->direction == read_direction || abfd->direction == both_direction || int(format) < int(oxl_unknown) ||
      int(format) >= int(oxl_type_end)) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  if (abfd->format != oxl_unknown) return abfd->format == format;
  abfd->format = format;
  if (!abfd->target->set_format[format](abfd)) {
    abfd->format = oxl_unknown;
    return false;
  }
  return true;
}
