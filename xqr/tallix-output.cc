// Summaries, listing names and the annotated listings of tallix.
#include "xqr/tallix.h"

#include "libmerrow/filenames.h"
#include "libpqz/intl.h"
#include "libpqz/unlocked-io.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

namespace tallix {

namespace {

constexpr int STRING_SIZE = 200;
} // namespace

std::string format_tallix(int64_t top, int64_t bottom, int dp) {
  char buffer[40];
  if (dp < 0) {
    std::snprintf(buffer, sizeof buffer, "%" PRId64, top);
    return buffer;
  }
  float ratio = bottom != 0 ? static_cast<float>(top) / static_cast<float>(bottom) : 0.0f;
  unsigned limit = 100;
  for (int ix = dp; ix--;)
    limit *= 10;
  float scaled = ratio * static_cast<float>(limit) + 0.5f;
  unsigned percent;
  if (!(scaled > 0.0f))
    percent = 0;
  else if (scaled >= 4294967295.0f)
    percent = 4294967295u;
  else
    percent = static_cast<unsigned>(scaled);
  if (percent == 0 && top != 0)
    percent = 1;
  else if (percent >= limit && top != bottom)
    percent = limit - 1;
  int len = std::snprintf(buffer, sizeof buffer, "%.*u%%", dp + 1, percent);
  if (dp != 0) {
    // Open a gap for the point before the last DP digits and the '%'.
    std::string text(buffer, static_cast<size_t>(len));
    text.insert(text.size() - 1 - static_cast<size_t>(dp), ".");
    return text;
  }
  return std::string(buffer, static_cast<size_t>(len));
}

void Tallix::function_summary(const coverage_t *coverage, const char *title) const {
  notice(out, "%s '%s'\n", title, coverage->name.c_str());
  if (coverage->lines != 0)
    notice(out, "Lines executed:%s of %d\n",
           format_tallix(coverage->lines_executed, coverage->lines, 2).c_str(), coverage->lines);
  else
    notice(out, "No executable lines\n");
  if (opt.branches) {
    if (coverage->branches != 0) {
      notice(out, "Branches executed:%s of %d\n",
             format_tallix(coverage->branches_executed, coverage->branches, 2).c_str(), coverage->branches);
      notice(out, "Taken at least once:%s of %d\n",
             format_tallix(coverage->branches_taken, coverage->branches, 2).c_str(), coverage->branches);
    } else {
      notice(out, "No branches\n");
    }
    if (coverage->calls != 0)
      notice(out, "Calls executed:%s of %d\n",
             format_tallix(coverage->calls_executed, coverage->calls, 2).c_str(), coverage->calls);
    else
      notice(out, "No calls\n");
  }
}

std::string Tallix::make_listing_name(const char *input_name, const std::string &src_name) const {
  std::string name;
  if (opt.long_names && input_name != nullptr && src_name != input_name) {
    name = opt.preserve_paths ? input_name : lbasename(input_name);
    name += "##";
  }
  name += opt.preserve_paths ? src_name.c_str() : lbasename(src_name.c_str());
  if (opt.preserve_paths)
    for (char &c : name)
      if (c == '/' || c == '\\')
        c = '#';
  name += ".tallix";
  return name;
}

int Tallix::output_branch_count(FILE *f, int ix, const arc_info *arc) const {
  int dp = opt.counts ? -1 : 0;
  if (arc->is_call_non_return) {
    if (arc->src->count != 0)
      notice(f, "call   %2d returned %s\n", ix,
             format_tallix(wrap_sub(arc->src->count, arc->count), arc->src->count, dp).c_str());
    else
      notice(f, "call   %2d never executed\n", ix);
  } else if (!arc->is_unconditional) {
    if (arc->src->count != 0)
      notice(f, "branch %2d taken %s%s\n", ix, format_tallix(arc->count, arc->src->count, dp).c_str(),
             arc->fall_through ? " (fallthrough)" : "");
    else
      notice(f, "branch %2d never executed\n", ix);
  } else if (opt.unconditional && !arc->dst->is_call_return) {
    if (arc->src->count != 0)
      notice(f, "unconditional %2d taken %s\n", ix, format_tallix(arc->count, arc->src->count, dp).c_str());
    else
      notice(f, "unconditional %2d never executed\n", ix);
  } else {
    return 0;
  }
  return 1;
}

void Tallix::output_lines(FILE *f, source_info *src) {
  std::fprintf(f, "%9s:%5d:Source:%s\n", "-", 0, src->name.c_str());
  if (!multiple_files) {
    std::fprintf(f, "%9s:%5d:Graph:%s\n", "-", 0, bbg_file_name_.c_str());
    std::fprintf(f, "%9s:%5d:Data:%s\n", "-", 0, no_data_file_ ? "-" : da_file_name_.c_str());
    std::fprintf(f, "%9s:%5d:Runs:%u\n", "-", 0, object_runs_);
  }
  std::fprintf(f, "%9s:%5d:Programs:%u\n", "-", 0, program_count_);

  char string[STRING_SIZE];
  const char *retval = "";
  FILE *source_file = fopen_unlocked(src->name.c_str(), "r");
  if (source_file == nullptr) {
    notice(err, "%s:cannot open source file\n", src->name.c_str());
    failed = true;
    retval = nullptr;
  } else if (src->file_time == 0) {
    std::fprintf(f, "%9s:%5d:Source is newer than graph\n", "-", 0);
  }

  auto copy_rest_of_line = [&]() {
    while (retval[0] == '\0' || retval[std::strlen(retval) - 1] != '\n') {
      retval = std::fgets(string, STRING_SIZE, source_file);
      if (retval == nullptr)
        break;
      std::fputs(retval, f);
    }
  };

  function_info *fn = src->functions;
  uint32_t line_num = 1;
  for (; line_num < src->lines.size(); line_num++) {
    line_info *line = &src->lines[line_num];
    if (opt.branches) {
      for (; fn != nullptr && fn->line == line_num; fn = fn->line_next) {
        size_t nb = fn->blocks.size();
        int64_t called = nb != 0 ? fn->blocks[0].count : 0;
        int64_t return_count = nb != 0 ? fn->blocks[nb - 1].count : 0;
        if (nb != 0)
          for (arc_info *arc = fn->blocks[nb - 1].pred; arc != nullptr; arc = arc->pred_next)
            if (arc->fake)
              return_count = wrap_sub(return_count, arc->count);
        std::fprintf(f, "function %s", fn->name.c_str());
        std::fprintf(f, " called %s", format_tallix(called, 0, -1).c_str());
        std::fprintf(f, " returned %s", format_tallix(return_count, called, 0).c_str());
        std::fprintf(f, " blocks executed %s",
                     format_tallix(fn->blocks_executed, static_cast<int64_t>(nb) - 2, 0).c_str());
        std::fprintf(f, "\n");
      }
    }

    std::fprintf(f, "%9s:%5u:",
                 !line->exists      ? "-"
                 : line->count == 0 ? "#####"
                                    : format_tallix(line->count, 0, -1).c_str(),
                 line_num);
    if (retval != nullptr) {
      retval = std::fgets(string, STRING_SIZE, source_file);
      if (retval != nullptr) {
        std::fputs(retval, f);
        copy_rest_of_line();
      }
    }
    if (retval == nullptr)
      std::fputs("/*EOF*/\n", f);

    if (opt.all_blocks) {
      int ix = 0, jx = 0;
      for (block_info *block = line->blocks; block != nullptr; block = block->chain) {
        if (!block->is_call_return)
          std::fprintf(f, "%9s:%5u-block %2d\n",
                       !line->exists       ? "-"
                       : block->count == 0 ? "$$$$$"
                                           : format_tallix(block->count, 0, -1).c_str(),
                       line_num, ix++);
        if (opt.branches)
          for (arc_info *arc = block->succ; arc != nullptr; arc = arc->succ_next)
            jx += output_branch_count(f, jx, arc);
      }
    } else if (opt.branches) {
      int ix = 0;
      for (arc_info *arc = line->branches; arc != nullptr; arc = arc->line_next)
        ix += output_branch_count(f, ix, arc);
    }
  }

  if (retval != nullptr) {
    for (; (retval = std::fgets(string, STRING_SIZE, source_file)) != nullptr; line_num++) {
      std::fprintf(f, "%9s:%5u:%s", "-", line_num, retval);
      copy_rest_of_line();
    }
  }
  if (source_file != nullptr)
    std::fclose(source_file);
}

void Tallix::generate_results(const char *input_name) {
  for (source_info *src = sources_; src != nullptr; src = src->next)
    src->lines.assign(src->num_lines, line_info());

  for (function_info *fn = functions_; fn != nullptr; fn = fn->next) {
    coverage_t coverage;
    if (opt.function_summary) {
      coverage.name = fn->name;
      add_line_counts(&coverage, fn);
      function_summary(&coverage, "Function");
      notice(out, "\n");
    } else {
      add_line_counts(nullptr, fn);
    }
  }

  for (source_info *src = sources_; src != nullptr; src = src->next) {
    accumulate_line_counts(src);
    function_summary(&src->coverage, "File");
    if (opt.tallix_file) {
      std::string listing = make_listing_name(input_name, src->name);
      FILE *f = fopen_unlocked(listing.c_str(), "w");
      if (f == nullptr) {
        notice(err, "%s:could not open output file '%s'\n", src->name.c_str(), listing.c_str());
        failed = true;
      } else {
        notice(out, "%s:creating '%s'\n", src->name.c_str(), listing.c_str());
        output_lines(f, src);
        if (std::ferror(f)) {
          notice(err, "%s:error writing output file '%s'\n", src->name.c_str(), listing.c_str());
          failed = true;
        }
        if (std::fclose(f) != 0 && !failed) {
          notice(err, "%s:error writing output file '%s'\n", src->name.c_str(), listing.c_str());
          failed = true;
        }
      }
    }
    notice(out, "\n");
  }
}

} // namespace tallix
