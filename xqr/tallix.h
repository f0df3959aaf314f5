// The coverage report: graphs read from the notes files, counts from the
// count files, the solved flow and the per-line accounting behind the
// listings of tallix.
#ifndef XQR_TALLIX_H
#define XQR_TALLIX_H

#include "xqr/tallix-io.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tallix {

struct block_info;

struct arc_info {
  block_info *src = nullptr;
  block_info *dst = nullptr;
  int64_t count = 0;
  int64_t cs_count = 0; // flow left for the cycle search
  bool count_valid = false;
  bool on_tree = false;
  bool fake = false;
  bool fall_through = false;
  bool is_call_non_return = false;
  bool is_unconditional = false;
  bool cycle = false;
  arc_info *line_next = nullptr;
  arc_info *succ_next = nullptr;
  arc_info *pred_next = nullptr;
};

struct block_info {
  arc_info *succ = nullptr;
  arc_info *pred = nullptr;
  int64_t num_succ = 0; // arcs whose count is not yet known
  int64_t num_pred = 0;
  int64_t count = 0;
  unsigned flags = 0;
  bool count_valid = false;
  bool valid_chain = false;
  bool invalid_chain = false;
  bool is_call_site = false;
  bool is_call_return = false;
  bool has_lines = false;
  std::vector<uint32_t> encoding; // 0, source index | line number ...
  arc_info *cycle_arc = nullptr;
  uint32_t cycle_ident = 0;
  block_info *chain = nullptr;
  uint32_t index = 0;
};

struct source_info;

struct function_info {
  std::string name;
  uint32_t ident = 0;
  uint32_t checksum = 0;
  std::vector<block_info> blocks;
  unsigned blocks_executed = 0;
  std::vector<int64_t> counts;
  bool have_counts = false;
  uint32_t num_counts = 0;
  uint32_t line = 0;
  source_info *src = nullptr;
  function_info *line_next = nullptr;
  function_info *next = nullptr;
  std::deque<arc_info> arcs;
};

struct coverage_t {
  int lines = 0;
  int lines_executed = 0;
  int branches = 0;
  int branches_executed = 0;
  int branches_taken = 0;
  int calls = 0;
  int calls_executed = 0;
  std::string name;
};

struct line_info {
  int64_t count = 0;
  arc_info *branches = nullptr;
  block_info *blocks = nullptr;
  bool exists = false;
};

struct source_info {
  std::string name;
  uint32_t index = 0;
  time_t file_time = 0;
  std::vector<line_info> lines;
  uint32_t num_lines = 0;
  coverage_t coverage;
  function_info *functions = nullptr;
  source_info *next = nullptr;
};

struct Options {
  bool all_blocks = false;
  bool branches = false;
  bool counts = false;
  bool display_progress = false;
  bool function_summary = false;
  bool long_names = false;
  bool tallix_file = true;
  bool preserve_paths = false;
  bool unconditional = false;
  const char *object_directory = nullptr;
};

// Counts from a file may be anything; differences wrap rather than overflow.
inline int64_t wrap_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// "%.*u%%" percentages with DP decimals, or TOP itself when DP is negative.
std::string format_tallix(int64_t top, int64_t bottom, int dp);

// One run of the report over any number of command-line files.
class Tallix {
public:
  Options opt;
  bool multiple_files = false;
  FILE *out = stdout;
  FILE *err = stderr;
  // Line numbers at or above this are taken as a corrupt notes file: they
  // size the line tables.
  uint32_t max_line = 1u << 22;
  // Set when a file could not be read or processed.
  bool failed = false;
  // When set, the notes and count files are these bytes rather than files
  // (tests and fuzzing); a null data pointer with the flag set is "absent".
  struct Image {
    const void *data = nullptr;
    size_t size = 0;
  };
  const Image *notes_image = nullptr;
  const Image *data_image = nullptr;

  void process_file(const char *file_name);
  // Line tables, line accounting, summaries and listings, after the last file.
  void generate_results(const char *input_name);

  // The names of the notes and count files for a command-line file.
  void create_file_names(const char *file_name);
  const std::string &bbg_file_name() const { return bbg_file_name_; }
  const std::string &da_file_name() const { return da_file_name_; }
  source_info *find_source(const char *file_name);
  std::string make_listing_name(const char *input_name, const std::string &src_name) const;
  void add_branch_counts(coverage_t *coverage, const arc_info *arc) const;
  int output_branch_count(FILE *f, int ix, const arc_info *arc) const;
  void function_summary(const coverage_t *coverage, const char *title) const;

  function_info *functions() const { return functions_; }
  source_info *sources() const { return sources_; }

private:
  void notice(FILE *f, const char *format, ...) const __attribute__((format(printf, 3, 4)));
  bool read_graph_file();
  bool read_count_file();
  bool open_input(const char *name, const Image *image);
  bool read_record_head(uint32_t *tag, uint32_t *length, bool *corrupt);
  bool check_header(const char *name, uint32_t magic, const char *not_kind, const char *other_version);
  void solve_flow_graph(function_info *fn);
  void add_line_counts(coverage_t *coverage, function_info *fn);
  void accumulate_line_counts(source_info *src);
  void output_lines(FILE *f, source_info *src);
  bool line_ok(uint32_t line) const { return line < max_line; }

  TallixReader reader_;
  function_info *functions_ = nullptr;
  function_info *old_functions_ = nullptr; // head before this file
  source_info *sources_ = nullptr;
  std::vector<source_info *> source_by_index_;
  std::vector<std::unique_ptr<function_info>> function_store_;
  std::vector<std::unique_ptr<source_info>> source_store_;
  std::string bbg_file_name_;
  std::string da_file_name_;
  time_t bbg_file_time_ = 0;
  uint32_t bbg_stamp_ = 0;
  uint32_t object_runs_ = 0;
  uint32_t program_count_ = 0;
  bool no_data_file_ = false;
  bool newer_info_emitted_ = false;
};

} // namespace tallix

#endif
