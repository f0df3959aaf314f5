// Reading the notes and count files, solving the arc counts and the per-line
// accounting.
#include "xqr/tallix.h"

#include "libmerrow/filenames.h"
#include "libpqz/intl.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

namespace tallix {

namespace {

// Each step saves the old link before overwriting it, so no extra storage is used and a null head
// comes back as null. Next names the link to turn, so an arc can be reversed in its successor list
// without disturbing its place in the predecessor list.
template <class T, T *T::*Next> T *reverse_list(T *head) {
  T *prev = nullptr;
  while (head != nullptr) {
    T *next = head->*Next;
    head->*Next = prev;
    prev = head;
    head = next;
  }
  return prev;
}


// When exactly one arc on one side of a known block is unknown, it takes the
// block's count less the others; the block at its far end may then resolve
// in turn and joins the matching work list.
void resolve_single_arc(block_info *blk, arc_info *block_info::*list, arc_info *arc_info::*next,
                        block_info *arc_info::*far, int64_t block_info::*near_unknown,
                        int64_t block_info::*far_unknown, block_info *&valid_blocks,
                        block_info *&invalid_blocks) {
  // At two or more unknown arcs the block's count cannot be split between them, and at zero there
  // is nothing left to find.
  if (blk->*near_unknown != 1)
    return;
  // With a block count of 10 and a known arc of 7, the remaining arc gets 3. Unknown arcs still
  // hold zero, so subtracting the one being sought changes nothing.
  int64_t total = blk->count;
  arc_info *inv_arc = nullptr;
  for (arc_info *arc = blk->*list; arc != nullptr; arc = arc->*next) {
    total = wrap_sub(total, arc->count);
    if (!arc->count_valid)
      inv_arc = arc;
  }
  if (inv_arc == nullptr)
    return;
  block_info *other = inv_arc->*far;
  inv_arc->count_valid = true;
  inv_arc->count = total;
  // The arc leaves the unknown tally at both ends. For an arc from a block to itself these are two
  // different counters of the same block.
  blk->*near_unknown -= 1;
  other->*far_unknown -= 1;
  // A block with a known count is worth another visit once a single arc on that side is missing.
  // One without a count becomes solvable when that side has no unknown arcs left. The chain flags
  // keep a block from being linked twice, which would corrupt the list.
  if (other->count_valid) {
    if (other->*far_unknown == 1 && !other->valid_chain) {
      other->chain = valid_blocks;
      other->valid_chain = true;
      valid_blocks = other;
    }
  } else if (other->*far_unknown == 0 && !other->invalid_chain) {
    other->chain = invalid_blocks;
    other->invalid_chain = true;
    invalid_blocks = other;
  }
}

// Splits the word from the highest byte down, so 0x41424344 gives ABCD. No terminator is written,
// which is why the version messages print with a precision of four.
void version_chars(uint32_t word, char out[4]) {
  out[0] = static_cast<char>(word >> 24);
  out[1] = static_cast<char>(word >> 16);
  out[2] = static_cast<char>(word >> 8);
  out[3] = static_cast<char>(word);
}

} // namespace

void Tallix::notice(FILE *f, const char *format, ...) const {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, _(format), ap);
  va_end(ap);
}

void Tallix::create_file_names(const char *file_name) {
  std::string name;
  bool base = true;
  if (opt.object_directory != nullptr && opt.object_directory[0] != '\0') {
    struct stat st;
    // An object directory that exists as a directory gets the base name of the source appended.
    // Anything else is taken as the complete path stem, and the source name is then ignored.
    base = stat(opt.object_directory, &st) == 0 && S_ISDIR(st.st_mode);
    name = opt.object_directory;
    if (base && name.back() != '/')
      name += '/';
  }
  if (base)
    name += lbasename(file_name);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name.resize(dot);
  // With no object directory, src/foo.c gives foo.tlxn and foo.tlxd.
  bbg_file_name_ = name + ".tlxn";
  da_file_name_ = name + ".tlxd";
  // The time and stamp belong to the previous notes file and are cleared before the next one is
  // read.
  bbg_file_time_ = 0;
  bbg_stamp_ = 0;
}

// Returns the one record kept per distinct name, creating it on first use. Records live behind
// unique_ptr, so the pointers held by functions and by the index table survive growth of the
// store.
source_info *Tallix::find_source(const char *file_name) {
  if (file_name == nullptr)
    file_name = "<unknown>";
  source_info *src;
  for (src = sources_; src != nullptr; src = src->next)
    if (src->name == file_name)
      break;
  if (src == nullptr) {
    source_store_.push_back(std::make_unique<source_info>());
    src = source_store_.back().get();
    src->name = file_name;
    src->coverage.name = src->name;
    // The index is the position in source_by_index_ and is what the blocks' line tables store. It
    // stays valid however the linked list of sources is later reordered.
    src->index = static_cast<uint32_t>(source_by_index_.size());
    source_by_index_.push_back(src);
    src->next = sources_;
    sources_ = src;
    struct stat st;
    if (stat(file_name, &st) == 0)
      src->file_time = st.st_mtime;
  }
  // The comparison needs the time of the current notes file, so that must be set before any record
  // naming a source is handled.
  if (src->file_time > bbg_file_time_) {
    notice(err, "%s:source file is newer than graph file '%s'\n", src->name.c_str(), bbg_file_name_.c_str());
    if (!newer_info_emitted_) {
      notice(err, "(the message is only displayed one per source file)\n");
      newer_info_emitted_ = true;
    }
    // Clearing the time keeps later lookups of the same source from repeating the notice.
    src->file_time = 0;
  }
  return src;
}

// Runs names, notes, counts and solver in that order for one input. New functions are put in front
// of those from earlier inputs, so old_functions_ serves as the end marker wherever just this
// input's functions are walked.
void Tallix::process_file(const char *file_name) {
  create_file_names(file_name);
  old_functions_ = functions_;
  if (!read_graph_file()) {
    failed = true;
    return;
  }
  // An unchanged head means that the notes held no function record.
  if (functions_ == old_functions_) {
    notice(err, "%s:no functions found\n", bbg_file_name_.c_str());
    failed = true;
    return;
  }
  if (!read_count_file()) {
    failed = true;
    return;
  }
  // This loop also runs when the count file could not be opened; the solver then works with zero
  // counts.
  for (function_info *fn = functions_; fn != old_functions_; fn = fn->next)
    solve_flow_graph(fn);
}

bool Tallix::open_input(const char *name, const Image *image) {
  if (image == nullptr)
    return reader_.open(name);
  if (image->data == nullptr)
    return false;
  reader_.open_memory(image->data, image->size);
  return true;
}

// The magic (which also fixes the byte order) and the version; false, with
// the file closed, when it is not a file of the expected kind.
bool Tallix::check_header(const char *name, uint32_t magic, const char *not_kind, const char *other_version) {
  // The first word is consumed here, so the version must be the very next read and the stamp the
  // one after it, which the callers fetch themselves.
  if (!reader_.magic(reader_.read_unsigned(), magic)) {
    notice(err, not_kind, name);
    reader_.close();
    return false;
  }
  uint32_t version = reader_.read_unsigned();
  // A differing version is reported, but reading goes on and the result is still true.
  if (version != TALLIX_VERSION) {
    char v[4], e[4];
    version_chars(version, v);
    version_chars(TALLIX_VERSION, e);
    notice(err, other_version, name, v, e);
  }
  return true;
}

// The tag and length of the next record; false at the end of the records,
// a tag of 0 or the end of the file.  A file that ends inside either word
// was cut, and is as corrupt as one cut inside a record's payload.
bool Tallix::read_record_head(uint32_t *tag, uint32_t *length, bool *corrupt) {
  if (reader_.words_left() == 0) {
    *corrupt = reader_.partial_word_at_end();
    return false;
  }
  *tag = reader_.read_unsigned();
  // A zero tag leaves the corrupt flag untouched, so callers have to initialise it to false. The
  // length is not set on this path either.
  if (*tag == 0)
    return false;
  if (reader_.words_left() == 0) {
    *corrupt = true;
    return false;
  }
  *length = reader_.read_unsigned();
  return true;
}

// Returns false when the notes file was given up.
bool Tallix::read_graph_file() {
  const char *bbg = bbg_file_name_.c_str();
  if (!open_input(bbg, notes_image)) {
    notice(err, "%s:cannot open graph file\n", bbg);
    return false;
  }
  // Taken before the records are read, because find_source compares source times against it.
  bbg_file_time_ = reader_.mtime();
  if (!check_header(bbg, NOTES_MAGIC, "%s:not a tallix graph file\n", "%s:version '%.4s', prefer '%.4s'\n"))
    return false;
  // Kept for read_count_file, which accepts a count file only if it carries the same stamp.
  bbg_stamp_ = reader_.read_unsigned();

  function_info *fn = nullptr;
  source_info *src = nullptr;
  uint32_t current_tag = 0;
  bool corrupt = false;
  uint32_t tag, length;
  while (!corrupt && read_record_head(&tag, &length, &corrupt)) {
    uint32_t base = reader_.position();
    // Checked before the length is used, so a damaged length cannot size the block table beyond
    // what the input could hold.
    if (length > reader_.words_left()) {
      corrupt = true;
      break;
    }
    if (tag == TAG_FUNCTION) {
      uint32_t ident = reader_.read_unsigned();
      uint32_t checksum = reader_.read_unsigned();
      const char *name = reader_.read_string();
      std::string fn_name = name != nullptr ? name : "";
      const char *src_name = reader_.read_string();
      if (reader_.error()) {
        corrupt = true;
        break;
      }
      source_info *fn_src = find_source(src_name);
      uint32_t lineno = reader_.read_unsigned();
      if (!line_ok(lineno)) {
        corrupt = true;
        break;
      }
      function_store_.push_back(std::make_unique<function_info>());
      fn = function_store_.back().get();
      fn->name = std::move(fn_name);
      fn->ident = ident;
      fn->checksum = checksum;
      fn->src = fn_src;
      fn->line = lineno;
      fn->next = functions_;
      functions_ = fn;
      current_tag = tag;
      if (lineno >= fn_src->num_lines)
        fn_src->num_lines = lineno + 1;
      // The source's list runs from the highest line down.
      function_info **probe = &fn_src->functions;
      // The walk stops at an equal line, so a new function goes in front of earlier ones on the
      // same line. Adding a second function at 20 to 30, 20 gives 30, new 20, old 20. The later
      // reversal yields ascending lines with ties in reading order.
      while (*probe != nullptr && (*probe)->line > lineno)
        probe = &(*probe)->line_next;
      fn->line_next = *probe;
      *probe = fn;
    } else if (fn != nullptr && tag == TAG_BLOCKS) {
      // The block table is sized once per function. Arcs hold pointers into it, and a second
      // resize could move the blocks and leave those pointers dangling.
      if (!fn->blocks.empty()) {
        notice(err, "%s:already seen blocks for '%s'\n", bbg, fn->name.c_str());
      } else {
        fn->blocks.resize(length);
        for (uint32_t ix = 0; ix != length; ix++) {
          fn->blocks[ix].flags = reader_.read_unsigned() & 0x1fff;
          fn->blocks[ix].index = ix;
        }
      }
    } else if (fn != nullptr && tag == TAG_ARCS) {
      uint32_t src_ix = reader_.read_unsigned();
      // The payload is the source block followed by pairs of destination and flags, so a length of
      // 7 means three arcs.
      uint32_t num_dests = length != 0 ? (length - 1) / 2 : 0;
      // A block that already has successors may not receive a second arc record.
      if (src_ix >= fn->blocks.size() || fn->blocks[src_ix].succ != nullptr) {
        corrupt = true;
        break;
      }
      block_info *src_blk = &fn->blocks[src_ix];
      for (uint32_t i = 0; i != num_dests; i++) {
        uint32_t dest = reader_.read_unsigned();
        uint32_t flags = reader_.read_unsigned();
        if (dest >= fn->blocks.size()) {
          corrupt = true;
          break;
        }
        // A deque keeps its elements in place when appended to, which the successor and
        // predecessor links rely on.
        fn->arcs.emplace_back();
        arc_info *arc = &fn->arcs.back();
        arc->dst = &fn->blocks[dest];
        arc->src = src_blk;
        arc->on_tree = (flags & ARC_ON_TREE) != 0;
        arc->fake = (flags & ARC_FAKE) != 0;
        arc->fall_through = (flags & ARC_FALLTHROUGH) != 0;
        // Arcs are pushed at the front of both lists, which is quick but leaves them backwards
        // until the whole file has been read.
        arc->succ_next = src_blk->succ;
        src_blk->succ = arc;
        src_blk->num_succ++;
        arc->pred_next = arc->dst->pred;
        arc->dst->pred = arc;
        arc->dst->num_pred++;
        if (arc->fake && src_ix != 0) {
          // An abnormal exit of a call.
          src_blk->is_call_site = true;
          arc->is_call_non_return = true;
        }
        if (!arc->on_tree)
          fn->num_counts++;
      }
    } else if (fn != nullptr && tag == TAG_LINES) {
      uint32_t blockno = reader_.read_unsigned();
      if (blockno >= fn->blocks.size() || fn->blocks[blockno].has_lines) {
        corrupt = true;
        break;
      }
      block_info *blk = &fn->blocks[blockno];
      // Each entry takes at least as many words of the record as of the
      // table, so the table never needs more than length - 1 words.
      size_t capacity = length != 0 ? length - 1 : 0;
      // Computed in 64 bits so that the sum of two 32-bit values cannot wrap.
      uint64_t end = static_cast<uint64_t>(base) + length;
      std::vector<uint32_t> &table = blk->encoding;
      // A record of length 4 has a capacity of 3: the marker, the source index and one line
      // number. Entries beyond the bound mark the file as corrupt.
      auto room = [&](size_t n) { return table.size() + n <= capacity; };
      for (;;) {
        uint32_t lineno = reader_.read_unsigned();
        if (lineno != 0) {
          if (table.empty()) {
            // A record that starts with a line number continues the source
            // named last; the function's own source before any was named.
            if (src == nullptr)
              src = fn->src;
            if (!room(2)) {
              corrupt = true;
              break;
            }
            table.push_back(0);
            table.push_back(src->index);
          }
          if (!room(1) || !line_ok(lineno)) {
            corrupt = true;
            break;
          }
          // Line numbers stored here are nonzero, which lets a zero in the table announce that a
          // source index follows.
          table.push_back(lineno);
          if (lineno >= src->num_lines)
            src->num_lines = lineno + 1;
        } else {
          const char *file_name = reader_.read_string();
          if (reader_.error()) {
            corrupt = true;
            break;
          }
          // A zero line number followed by a null name ends the list.
          if (file_name == nullptr)
            break;
          if (!room(2)) {
            corrupt = true;
            break;
          }
          src = find_source(file_name);
          table.push_back(0);
          table.push_back(src->index);
        }
        // Tested after each entry, so a list without its terminator cannot run on into the
        // following records.
        if (reader_.position() > end) {
          corrupt = true;
          break;
        }
      }
      if (reader_.position() > end)
        corrupt = true;
      if (corrupt)
        break;
      // Set once the list was read whole; a second line record for this block is then rejected as
      // corrupt.
      blk->has_lines = true;
    } else if (current_tag != 0 && !tag_is_subtag(current_tag, tag)) {
      fn = nullptr;
      current_tag = 0;
    }
    // The branches above may leave payload unread, as with a repeated block record, so the
    // position is set from the record's own bounds.
    reader_.sync(base, length);
    if (reader_.error())
      corrupt = true;
  }
  reader_.close();
  if (corrupt) {
    notice(err, "%s:corrupted\n", bbg);
    return false;
  }

  // Sources and this file's functions and arcs into the order of reading.
  sources_ = reverse_list<source_info, &source_info::next>(sources_);
  // Starting from the old head ties the last new function to those of earlier files. The result is
  // this file's functions in reading order, followed by the older ones.
  function_info *reversed = old_functions_;
  for (function_info *f = functions_; f != old_functions_;) {
    function_info *next = f->next;
    f->next = reversed;
    reversed = f;
    for (block_info &b : f->blocks) {
      // Successor order matters beyond appearance, since solve_flow_graph hands out the counters
      // by walking these lists.
      b.succ = reverse_list<arc_info, &arc_info::succ_next>(b.succ);
      b.pred = reverse_list<arc_info, &arc_info::pred_next>(b.pred);
    }
    f = next;
  }
  functions_ = reversed;
  return true;
}

// Returns false when the count file was given up.
bool Tallix::read_count_file() {
  const char *da = da_file_name_.c_str();
  // An absent count file is not a failure. The functions keep have_counts false and are reported
  // as not executed.
  if (!open_input(da, data_image)) {
    notice(err, "%s:cannot open data file, assuming not executed\n", da);
    no_data_file_ = true;
    return true;
  }
  if (!check_header(da, DATA_MAGIC, "%s:not a tallix data file\n", "%s:version '%.4s', prefer version '%.4s'\n"))
    return false;
  // Equal stamps tie the two files together; without that, counters could be assigned to the arcs
  // of a different graph.
  if (reader_.read_unsigned() != bbg_stamp_) {
    notice(err, "%s:stamp mismatch with graph file\n", da);
    reader_.close();
    return false;
  }

  function_info *fn = nullptr;
  bool corrupt = false;
  uint32_t tag, length;
  while (read_record_head(&tag, &length, &corrupt)) {
    uint32_t base = reader_.position();
    if (length > reader_.words_left()) {
      corrupt = true;
      break;
    }
    if (tag == TAG_OBJECT_SUMMARY) {
      reader_.read_unsigned(); // checksum
      reader_.read_unsigned();
      object_runs_ = reader_.read_unsigned();
      for (int i = 0; i != 3; i++)
        reader_.read_counter();
    } else if (tag == TAG_PROGRAM_SUMMARY) {
      program_count_++;
    } else if (tag == TAG_FUNCTION) {
      uint32_t ident = reader_.read_unsigned();
      function_info *found = nullptr;
      // The search resumes after the previous match, which is quick when both files list functions
      // in the same order. If that fails, it starts again from the head of this file's functions.
      if (fn != nullptr)
        for (function_info *f = fn->next; f != old_functions_; f = f->next)
          if (f->ident == ident) {
            found = f;
            break;
          }
      if (found == nullptr)
        for (function_info *f = functions_; f != old_functions_; f = f->next)
          if (f->ident == ident) {
            found = f;
            break;
          }
      fn = found;
      // With fn left null, the arc counts that follow an unknown function are skipped.
      if (fn == nullptr) {
        notice(err, "%s:unknown function '%u'\n", da, ident);
      } else if (reader_.read_unsigned() != fn->checksum) {
        notice(err, "%s:profile mismatch for '%s'\n", da, fn->name.c_str());
        reader_.close();
        return false;
      }
    } else if (tag == TAG_ARC_COUNTS && fn != nullptr) {
      // A counter fills two words, so three counted arcs need a length of 6. The 64-bit product
      // keeps a large arc count from wrapping into a false match.
      if (length != 2ull * fn->num_counts) {
        notice(err, "%s:profile mismatch for '%s'\n", da, fn->name.c_str());
        reader_.close();
        return false;
      }
      // The array is cleared on the first record and added to afterwards, so repeated records for
      // a function accumulate.
      if (!fn->have_counts) {
        fn->counts.assign(fn->num_counts, 0);
        fn->have_counts = true;
      }
      for (uint32_t ix = 0; ix != fn->num_counts; ix++)
        fn->counts[ix] = static_cast<int64_t>(static_cast<uint64_t>(fn->counts[ix]) +
                                              static_cast<uint64_t>(reader_.read_counter()));
    }
    reader_.sync(base, length);
  }
  reader_.close();
  if (corrupt) {
    notice(err, "%s:corrupted\n", da);
    return false;
  }
  return true;
}

// Derives block and arc counts from the counters of arcs off the spanning tree. It rests on flow
// conservation: the arcs into a block and the arcs out of it each add up to the block's count.
// num_succ and num_pred are used up as tallies of unknown arcs along the way.
void Tallix::solve_flow_graph(function_info *fn) {
  const char *bbg = bbg_file_name_.c_str();
  size_t num_blocks = fn->blocks.size();
  if (num_blocks < 2) {
    notice(err, "%s:'%s' lacks entry and/or exit blocks\n", bbg, fn->name.c_str());
  } else {
    // The entry block is never resolved from its predecessors, nor the exit
    // block from its successors.
    if (fn->blocks[0].num_pred != 0)
      notice(err, "%s:'%s' has arcs to entry block\n", bbg, fn->name.c_str());
    else
      fn->blocks[0].num_pred = 4294967295;
    // The large tally stands for flow that has no arc in the graph. Left at zero, the exit block
    // would be solved as an empty sum of successors and get a count of zero.
    if (fn->blocks[num_blocks - 1].num_succ != 0)
      notice(err, "%s:'%s' has arcs from exit block\n", bbg, fn->name.c_str());
    else
      fn->blocks[num_blocks - 1].num_succ = 4294967295;
  }

  block_info *valid_blocks = nullptr;
  block_info *invalid_blocks = nullptr;
  size_t next_count = 0;
  for (block_info &blk : fn->blocks) {
    block_info *prev_dst = nullptr;
    bool out_of_order = false;
    int non_fake_succ = 0;
    for (arc_info *arc = blk.succ; arc != nullptr; arc = arc->succ_next) {
      if (!arc->fake)
        non_fake_succ++;
      // Counters are matched to arcs purely by position, in block order and then successor order,
      // so this must happen before the sort below. Without counter data the arc still becomes
      // known, with a count of zero.
      if (!arc->on_tree) {
        if (fn->have_counts && next_count < fn->counts.size())
          arc->count = fn->counts[next_count];
        next_count++;
        arc->count_valid = true;
        blk.num_succ--;
        arc->dst->num_pred--;
      }
      if (prev_dst != nullptr && prev_dst->index > arc->dst->index)
        out_of_order = true;
      prev_dst = arc->dst;
    }
    // A single real exit means there was no choice to make, so that arc is not counted as a
    // branch.
    if (non_fake_succ == 1) {
      for (arc_info *arc = blk.succ; arc != nullptr; arc = arc->succ_next)
        if (!arc->fake) {
          arc->is_unconditional = true;
          // The destination is marked as a call's return point only when this fall-through arc is
          // its sole predecessor.
          if (blk.is_call_site && arc->fall_through && arc->dst->pred == arc && arc->pred_next == nullptr)
            arc->dst->is_call_return = true;
        }
    }
    if (out_of_order) {
      // Stable exchange sort by destination.
      bool swapped;
      do {
        swapped = false;
        arc_info **link = &blk.succ;
        while (*link != nullptr && (*link)->succ_next != nullptr) {
          arc_info *a = *link, *b = a->succ_next;
          // The strict comparison leaves arcs with equal destinations in their existing order.
          if (a->dst->index > b->dst->index) {
            a->succ_next = b->succ_next;
            b->succ_next = a;
            *link = b;
            swapped = true;
          }
          link = &(*link)->succ_next;
        }
      } while (swapped);
    }
    // Every block starts on this list. Those that cannot be solved yet are dropped on the first
    // pass and return when an arc next to them is resolved.
    blk.chain = invalid_blocks;
    blk.invalid_chain = true;
    invalid_blocks = &blk;
  }

  // Take arcs 0 to 1, 1 to 2, 1 to 3 and 2 to 3, with counters 3 for 1 to 2 and 7 for 1 to 3.
  // Block 2 gets 3 and block 1 gets 10. That resolves 0 to 1 as 10 and 2 to 3 as 3, after which
  // blocks 0 and 3 both come out at 10.
  while (invalid_blocks != nullptr || valid_blocks != nullptr) {
    block_info *blk;
    while ((blk = invalid_blocks) != nullptr) {
      invalid_blocks = blk->chain;
      blk->invalid_chain = false;
      int64_t total = 0;
      if (blk->num_succ == 0) {
        for (arc_info *arc = blk->succ; arc != nullptr; arc = arc->succ_next)
          total = static_cast<int64_t>(static_cast<uint64_t>(total) + static_cast<uint64_t>(arc->count));
      } else if (blk->num_pred == 0) {
        for (arc_info *arc = blk->pred; arc != nullptr; arc = arc->pred_next)
          total = static_cast<int64_t>(static_cast<uint64_t>(total) + static_cast<uint64_t>(arc->count));
      } else {
        continue;
      }
      blk->count = total;
      blk->count_valid = true;
      // Both lists share the chain field, so a block must be off one before it joins the other.
      blk->chain = valid_blocks;
      blk->valid_chain = true;
      valid_blocks = blk;
    }
    while ((blk = valid_blocks) != nullptr) {
      valid_blocks = blk->chain;
      blk->valid_chain = false;
      resolve_single_arc(blk, &block_info::succ, &arc_info::succ_next, &arc_info::dst, &block_info::num_succ,
                         &block_info::num_pred, valid_blocks, invalid_blocks);
      resolve_single_arc(blk, &block_info::pred, &arc_info::pred_next, &arc_info::src, &block_info::num_pred,
                         &block_info::num_succ, valid_blocks, invalid_blocks);
    }
  }

  for (const block_info &blk : fn->blocks)
    if (!blk.count_valid) {
      notice(err, "%s:graph is unsolvable for '%s'\n", bbg, fn->name.c_str());
      break;
    }
}

// For a block run 5 times with conditional arcs of 5 and 0, branches and branches_executed grow by
// 2 and branches_taken by 1. Executed depends on the source block, taken on the arc itself.
void Tallix::add_branch_counts(coverage_t *coverage, const arc_info *arc) const {
  if (arc->is_call_non_return) {
    coverage->calls++;
    if (arc->src->count != 0)
      coverage->calls_executed++;
  } else if (!arc->is_unconditional) {
    coverage->branches++;
    if (arc->src->count != 0)
      coverage->branches_executed++;
    if (arc->count != 0)
      coverage->branches_taken++;
  }
}

void Tallix::add_line_counts(coverage_t *coverage, function_info *fn) {
  // Declared outside the block loop on purpose: a block without lines of its own is attached to
  // the last line seen in an earlier block.
  line_info *line = nullptr;
  size_t num_blocks = fn->blocks.size();
  for (size_t ix = 0; ix != num_blocks; ix++) {
    block_info *block = &fn->blocks[ix];
    if (block->count != 0 && ix != 0 && ix + 1 != num_blocks)
      fn->blocks_executed++;
    source_info *src = nullptr;
    for (size_t jx = 0; jx < block->encoding.size(); jx++) {
      uint32_t word = block->encoding[jx];
      if (word == 0) {
        // The extra increment steps over the source index, which would otherwise be read as a line
        // number or as another marker.
        src = source_by_index_[block->encoding[++jx]];
        continue;
      }
      // The line tables must already be sized when this runs, because the lookup has no bounds
      // check of its own.
      line = &src->lines[word];
      // Both tests have to come before the line is updated. Two blocks with counts 4 and 6 on a
      // fresh line then add one line and one executed line, while the line's count becomes 10.
      if (coverage != nullptr) {
        if (!line->exists)
          coverage->lines++;
        if (line->count == 0 && block->count != 0)
          coverage->lines_executed++;
      }
      line->exists = true;
      line->count = static_cast<int64_t>(static_cast<uint64_t>(line->count) + static_cast<uint64_t>(block->count));
    }
    block->encoding.clear();
    block->encoding.shrink_to_fit();
    block->cycle_arc = nullptr;
    // No line uses this ident, so a block counts as outside the line being searched until
    // accumulate_line_counts labels it.
    block->cycle_ident = ~0u;

    if (ix == 0 || ix + 1 == num_blocks)
      continue;
    if (opt.all_blocks) {
      if (line == nullptr)
        line = &fn->src->lines[fn->line];
      // The solver has finished with chain by now, so the field can link the blocks of a line.
      block->chain = line->blocks;
      line->blocks = block;
    } else if (opt.branches) {
      if (line == nullptr)
        line = &fn->src->lines[fn->line];
      for (arc_info *arc = block->succ; arc != nullptr; arc = arc->succ_next) {
        arc->line_next = line->branches;
        line->branches = arc;
        if (coverage != nullptr && !arc->is_unconditional)
          add_branch_counts(coverage, arc);
      }
    }
  }
  if (line == nullptr)
    notice(err, "%s:no lines for '%s'\n", bbg_file_name_.c_str(), fn->name.c_str());
}

// Expects add_line_counts to have run for the functions that touch this source. With all_blocks
// set, a line that has blocks gets a new count in place of the sum of its block counts, which
// would count one pass through several blocks repeatedly.
void Tallix::accumulate_line_counts(source_info *src) {
  src->functions = reverse_list<function_info, &function_info::line_next>(src->functions);
  for (uint32_t ix = 0; ix < src->lines.size(); ix++) {
    line_info *line = &src->lines[ix];
    if (!opt.all_blocks) {
      line->branches = reverse_list<arc_info, &arc_info::line_next>(line->branches);
      for (arc_info *arc = line->branches; arc != nullptr; arc = arc->line_next)
        add_branch_counts(&src->coverage, arc);
    } else if (line->blocks != nullptr) {
      line->blocks = reverse_list<block_info, &block_info::chain>(line->blocks);
      for (block_info *block = line->blocks; block != nullptr; block = block->chain)
        block->cycle_ident = ix;
      // The count is the flow entering from other lines plus the flow around loops within the
      // line. Suppose A is entered once, A to B has 10 and B to A has 9: that gives 1 + 9 = 10,
      // whereas adding up the two blocks would give 20.
      uint64_t count = 0;
      for (block_info *block = line->blocks; block != nullptr; block = block->chain) {
        for (arc_info *arc = block->pred; arc != nullptr; arc = arc->pred_next) {
          if (arc->src->cycle_ident != ix)
            count += static_cast<uint64_t>(arc->count);
          if (opt.branches)
            add_branch_counts(&src->coverage, arc);
        }
        // The search uses up this copy, leaving the arc's real count intact for reporting.
        for (arc_info *arc = block->succ; arc != nullptr; arc = arc->succ_next)
          arc->cs_count = arc->count;
      }

      // Elementary circuits through each root among the blocks of this
      // line; each adds the smallest flow along it, which then leaves the
      // circuit.  The path is held in the blocks' cycle arcs.
      for (block_info *root = line->blocks; root != nullptr; root = root->chain) {
        block_info *head = root;
        arc_info *arc = head->succ;
        for (;;) {
          while (arc != nullptr) {
            block_info *dst = arc->dst;
            // Skips arcs already exhausted, destinations on another line, and blocks already on
            // the path. The root has no cycle arc, so it passes this test and can close a circuit.
            if (arc->cycle || dst->cycle_ident != ix || dst->cycle_arc != nullptr) {
              arc = arc->succ_next;
              continue;
            }
            if (dst == root) {
              int64_t cycle_count = arc->cs_count;
              arc_info *cycle_arc = arc;
              arc_info *probe;
              // Follows the path back to the root, whose null cycle arc ends the walk, looking for
              // the arc with the least flow left.
              for (block_info *b = head; (probe = b->cycle_arc) != nullptr; b = probe->src)
                if (cycle_count > probe->cs_count) {
                  cycle_count = probe->cs_count;
                  cycle_arc = probe;
                }
              count += static_cast<uint64_t>(cycle_count);
              // The smallest arc has no flow left once the circuit is subtracted, so further
              // circuits through it are ruled out.
              cycle_arc->cycle = true;
              arc->cs_count = wrap_sub(arc->cs_count, cycle_count);
              for (block_info *b = head; (probe = b->cycle_arc) != nullptr; b = probe->src)
                probe->cs_count = wrap_sub(probe->cs_count, cycle_count);
              // Backs up to the block where the exhausted arc starts and goes on with its next
              // successor. If the closing arc was the smallest, nothing is unwound.
              while (head != cycle_arc->src) {
                arc = head->cycle_arc;
                head->cycle_arc = nullptr;
                head = arc->src;
              }
              arc = arc->succ_next;
              continue;
            }
            dst->cycle_arc = arc;
            head = dst;
            arc = head->succ;
          }
          // No successor is left at this block, so the path retreats by one. A null cycle arc
          // means that it is back at the root and the search is done.
          arc = head->cycle_arc;
          if (arc == nullptr)
            break;
          head->cycle_arc = nullptr;
          head = arc->src;
          arc = arc->succ_next;
        }
        // All circuits through this root have been handled, and removing it keeps later roots from
        // finding them again. It also clears the label before another source reuses the same line
        // number.
        root->cycle_ident = ~0u;
      }
      line->count = static_cast<int64_t>(count);
    }
    // Runs after the count is final, so the executed total reflects the recomputed value for lines
    // with blocks.
    if (line->exists) {
      src->coverage.lines++;
      if (line->count != 0)
        src->coverage.lines_executed++;
    }
  }
}

} // namespace tallix
