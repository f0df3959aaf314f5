// tlx-writer DESCRIPTION BASE: writes BASE.tlxn and BASE.tlxd from a text
// description, one command per line ('#' starts a comment):
//   order other                  both files in the byte order not the host's
//   stamp N | data-stamp N       stamp of both files | of the count file only
//   runs N | programs N          object summary runs | program summary records
//   function IDENT CHECKSUM NAME SOURCE LINE
//   blocks N
//   arc SRC DST COUNT [tree] [fake] [fall]   COUNT is the true count
//   lines BLOCK ITEM...          ITEM is @FILE or a line number
//   data-checksum N | no-data-function | count-records N   (current function)
//   extra-data-function IDENT CHECKSUM
//   data-reverse                 functions of the count file in reverse order
//   no-data                      write no count file
//   notes-raw WORD... | data-raw WORD...        appended after the records
//   notes-truncate BYTES | data-truncate BYTES
#include "tests/tools/tlx-writer/tlx-writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
uint32_t num(const std::string &s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 0)); }
} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tlx-writer DESCRIPTION BASE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "tlx-writer: cannot read %s\n", argv[1]);
    return 2;
  }
  bool other = false, no_data = false, reverse = false;
  uint32_t stamp = 0, data_stamp = 0, runs = 1, programs = 1;
  bool data_stamp_set = false;
  size_t notes_cut = SIZE_MAX, data_cut = SIZE_MAX;
  std::vector<tlx::Function> fns;
  std::vector<std::pair<uint32_t, uint32_t>> extra;
  std::vector<uint32_t> notes_raw, data_raw;

  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    lineno++;
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::vector<std::string> w;
    for (std::string t; ss >> t;)
      w.push_back(t);
    if (w.empty())
      continue;
    const std::string &c = w[0];
    auto need = [&](size_t n) {
      if (w.size() < n || ((c == "blocks" || c == "arc" || c == "lines" || c == "data-checksum" ||
                            c == "no-data-function" || c == "count-records") && fns.empty())) {
        std::fprintf(stderr, "tlx-writer: %s:%d: bad command\n", argv[1], lineno);
        std::exit(2);
      }
    };
    if (c == "order") {
      other = w.size() > 1 && w[1] == "other";
    } else if (c == "stamp") {
      need(2);
      stamp = num(w[1]);
    } else if (c == "data-stamp") {
      need(2);
      data_stamp = num(w[1]);
      data_stamp_set = true;
    } else if (c == "runs") {
      need(2);
      runs = num(w[1]);
    } else if (c == "programs") {
      need(2);
      programs = num(w[1]);
    } else if (c == "function") {
      need(6);
      tlx::Function fn;
      fn.ident = num(w[1]);
      fn.checksum = num(w[2]);
      fn.name = w[3];
      fn.source = w[4];
      fn.line = num(w[5]);
      fns.push_back(fn);
    } else if (c == "blocks") {
      need(2);
      fns.back().block_flags.assign(num(w[1]), 0);
    } else if (c == "arc") {
      need(4);
      tlx::Arc a{num(w[1]), num(w[2]), 0, static_cast<int64_t>(std::strtoll(w[3].c_str(), nullptr, 0))};
      for (size_t i = 4; i < w.size(); i++)
        a.flags |= w[i] == "tree" ? tlx::ARC_ON_TREE : w[i] == "fake" ? tlx::ARC_FAKE
                   : w[i] == "fall" ? tlx::ARC_FALLTHROUGH : 0;
      fns.back().arcs.push_back(a);
    } else if (c == "lines") {
      need(2);
      std::vector<tlx::LineItem> items;
      for (size_t i = 2; i < w.size(); i++) {
        tlx::LineItem item;
        if (w[i][0] == '@')
          item.file = w[i].substr(1);
        else
          item.line = num(w[i]);
        items.push_back(item);
      }
      fns.back().lines.emplace_back(num(w[1]), items);
    } else if (c == "data-checksum") {
      need(2);
      fns.back().data_checksum = num(w[1]);
      fns.back().data_checksum_set = true;
    } else if (c == "no-data-function") {
      need(1);
      fns.back().in_data = false;
    } else if (c == "count-records") {
      need(2);
      fns.back().arc_count_records = static_cast<int>(num(w[1]));
    } else if (c == "extra-data-function") {
      need(3);
      extra.emplace_back(num(w[1]), num(w[2]));
    } else if (c == "data-reverse") {
      reverse = true;
    } else if (c == "no-data") {
      no_data = true;
    } else if (c == "notes-raw" || c == "data-raw") {
      for (size_t i = 1; i < w.size(); i++)
        (c == "notes-raw" ? notes_raw : data_raw).push_back(num(w[i]));
    } else if (c == "notes-truncate") {
      need(2);
      notes_cut = num(w[1]);
    } else if (c == "data-truncate") {
      need(2);
      data_cut = num(w[1]);
    } else {
      std::fprintf(stderr, "tlx-writer: %s:%d: unknown command %s\n", argv[1], lineno, c.c_str());
      return 2;
    }
  }

  std::string base = argv[2];
  tlx::WordFile notes(other);
  notes.header(tlx::NOTES_MAGIC, tlx::VERSION, stamp);
  for (const tlx::Function &fn : fns)
    tlx::write_notes_function(notes, fn);
  for (uint32_t r : notes_raw)
    notes.word(r);
  notes.truncate(notes_cut);
  if (!notes.write(base + ".tlxn"))
    return 1;
  if (no_data)
    return 0;

  tlx::WordFile data(other);
  data.header(tlx::DATA_MAGIC, tlx::VERSION, data_stamp_set ? data_stamp : stamp);
  size_t r = data.begin_record(tlx::TAG_OBJECT_SUMMARY);
  data.word(0);
  data.word(0);
  data.word(runs);
  for (int i = 0; i != 3; i++)
    data.counter(0);
  data.end_record(r);
  for (uint32_t p = 0; p != programs; p++) {
    r = data.begin_record(tlx::TAG_PROGRAM_SUMMARY);
    data.word(0);
    data.end_record(r);
  }
  std::vector<const tlx::Function *> order;
  for (const tlx::Function &fn : fns)
    if (fn.in_data)
      order.push_back(&fn);
  if (reverse)
    std::reverse(order.begin(), order.end());
  for (auto [ident, checksum] : extra) {
    r = data.begin_record(tlx::TAG_FUNCTION);
    data.word(ident);
    data.word(checksum);
    data.end_record(r);
    r = data.begin_record(tlx::TAG_ARC_COUNTS);
    data.counter(7);
    data.end_record(r);
  }
  for (const tlx::Function *fn : order)
    tlx::write_data_function(data, *fn);
  for (uint32_t w : data_raw)
    data.word(w);
  data.truncate(data_cut);
  return data.write(base + ".tlxd") ? 0 : 1;
}
