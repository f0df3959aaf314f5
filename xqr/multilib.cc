/*
 * Chooses the library subdirectory that fits the command line and can print the table it chooses
 * from. The table is text built at start-up from the option groups, one entry per allowed
 * combination. Switches are first translated through multilib_matches and completed with the
 * defaults of untouched groups; set_multilib_dir then tests the entries in order against that
 * list. set_multilib_dir has to run before print_multilib_info, since it splits the defaults that
 * both use.
 */
#include "xqr/multilib.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"
#include "xqr/driver-options.h"
#include "xqr/search.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The option groups, with the directory word of each alternative.
struct group {
  // The two lists run in parallel: dirs[i] is the directory word for options[i].
  std::vector<const char *> options;
  std::vector<const char *> dirs;
};
// Must stay above multilib_select, whose start-up initialiser reads this table; objects in one
// file are initialised in order of definition.
const group groups[] = {
    {{"marm", "mthumb"}, {"arm", "thumb"}},
    {{"mfloat-abi=hard"}, {"fpu"}},
    {{"mlittle-endian", "mbig-endian"}, {"le", "be"}},
    {{"mhard-float", "msoft-float"}, {"fpu", "soft"}},
    {{"mno-thumb-interwork", "mthumb-interwork"}, {"normal", "interwork"}},
};
// Must equal the number of rows in groups, since it bounds every index into that table.
constexpr int n_groups = 5;

// A choice: for each group the option taken, or -1.
using choice = std::vector<int>;

// The non-empty choices over groups K onwards: the single options in group
// order, then for each group from the next-to-last down to K, each of its
// options combined with every choice over the groups after it.
std::vector<choice> choices_from(int k) {
  // The recursion ends at the last group, where the second loop has no group to combine and only
  // the single options remain.
  std::vector<choice> out;
  for (int g = k; g < n_groups; g++)
    for (int o = 0; o < static_cast<int>(groups[g].options.size()); o++) {
      choice c(n_groups, -1);
      c[g] = o;
      out.push_back(c);
    }
  for (int g = n_groups - 2; g >= k; g--) {
    std::vector<choice> rest = choices_from(g + 1);
    for (int o = 0; o < static_cast<int>(groups[g].options.size()); o++)
      for (choice c : rest) {
        c[g] = o;
        out.push_back(c);
      }
  }
  return out;
}

// The five groups give 3 * 2 * 3 * 3 * 3 = 162 choices, counting "none" in each group. The Thumb
// rule drops 36 of them, which leaves 126 entries.
std::string built_in_select() {
  std::vector<choice> all;
  all.push_back(choice(n_groups, -1));
  for (const choice &c : choices_from(0))
    all.push_back(c);
  std::string text;
  for (const choice &c : all) {
    // Thumb code has no hardware floating point here.
    if (c[0] == 1 && (c[1] == 0 || c[3] == 0))
      continue;
    std::string dir;
    for (int g = 0; g < n_groups; g++)
      if (c[g] >= 0)
        dir += (dir.empty() ? "" : "/") + std::string(groups[g].dirs[c[g]]);
    text += dir.empty() ? "." : dir;
    // Each entry names all options, with "!" before those not taken. The choice of mthumb alone
    // starts "thumb !marm mthumb !mfloat-abi=hard".
    for (int g = 0; g < n_groups; g++)
      for (int o = 0; o < static_cast<int>(groups[g].options.size()); o++)
        text += std::string(" ") + (c[g] == o ? "" : "!") + groups[g].options[o];
    text += ";";
  }
  return text;
}

const std::string &select_text() {
  // The static string lives until the program ends, so the c_str() pointer kept in multilib_select
  // stays valid.
  static const std::string text = built_in_select();
  return text;
}

// A slice of a longer string with no terminator of its own, so compare it by length. The slices
// point into multilib_matches or multilib_defaults, which must therefore stay in place.
struct mswitchstr {
  const char *str;
  int len;
};
std::vector<mswitchstr> mdswitches;
std::vector<mswitchstr> *mswitches = nullptr;

[[noreturn]] void invalid_select() { fatal_error("multilib select %qs is invalid", multilib_select); }

// The end of the directory that starts a select entry.
const char *entry_dir_end(const char *p) {
  while (*p != ' ') {
    if (*p == '\0')
      invalid_select();
    ++p;
  }
  return p;
}

// Walks the blank-separated options of one entry up to its ';', calling
// TAKE (option, length) until it returns false; returns the position of
// the ';'.  Running into the end of TEXT is the fatal error MESSAGE.
template <class F> const char *scan_entry(const char *p, F take, const char *message, const char *text) {
  bool going = true;
  while (*p != ';') {
    if (*p == '\0')
      fatal_error(message, text);
    if (!going) {
      // After TAKE has declined, the rest is still skipped up to the ';', because callers step
      // from there to the next entry.
      ++p;
      continue;
    }
    const char *word = p;
    while (*p != ' ' && *p != ';') {
      if (*p == '\0')
        fatal_error(message, text);
      ++p;
    }
    going = take(word, static_cast<int>(p - word));
    if (*p == ' ')
      ++p;
  }
  return p;
}

void build_in_effect_list() {
  struct match {
    const char *str, *replace;
    int len, rep_len;
  };
  std::vector<match> matches;
  // Splits "option replacement;" pairs; the last ';' may be left out. A missing blank or a second
  // one is fatal.
  for (const char *q = multilib_matches; *q != '\0';) {
    match m;
    m.str = q;
    while (*q != ' ') {
      if (*q == '\0')
        fatal_error("multilib spec %qs is invalid", multilib_matches);
      q++;
    }
    m.len = static_cast<int>(q - m.str);
    m.replace = ++q;
    while (*q != ';' && *q != '\0') {
      if (*q == ' ')
        fatal_error("multilib spec %qs is invalid", multilib_matches);
      q++;
    }
    m.rep_len = static_cast<int>(q - m.replace);
    matches.push_back(m);
    if (*q == ';')
      q++;
  }

  static std::vector<mswitchstr> list;
  // Set before the list is filled, because used_arg is called below and would otherwise start
  // building the list again.
  mswitches = &list;
  for (int i = 0; i < n_switches; i++) {
    if ((switches[i].live_cond & SWITCH_IGNORE) != 0)
      continue;
    int xlen = static_cast<int>(std::strlen(switches[i].part1));
    // The first matching pair wins, so -mbe enters the list as mbig-endian. A switch without a
    // pair is left out, which is why multilib_matches also maps options to themselves.
    for (const match &m : matches)
      if (xlen == m.len && std::strncmp(switches[i].part1, m.str, static_cast<size_t>(xlen)) == 0) {
        list.push_back({m.replace, m.rep_len});
        break;
      }
  }

  // A default counts unless an alternative of its group is in effect.
  for (const mswitchstr &d : mdswitches) {
    for (const char *q = multilib_options; *q != '\0'; q++) {
      while (*q == ' ')
        q++;
      const char *r = q;
      // Looks for the default among the alternatives of one group. The comparison with d.str comes
      // first so that q[d.len] lies inside the text. At the end of the text strchr finds the
      // terminator of " /", so the last option can match as well.
      while (std::strncmp(q, d.str, static_cast<size_t>(d.len)) != 0 ||
             std::strchr(" /", q[d.len]) == nullptr) {
        while (*q != ' ' && *q != '/' && *q != '\0')
          q++;
        if (*q != '/')
          break;
        q++;
      }
      if (*q != ' ' && *q != '\0') {
        // Goes through the group again from its start. For the default marm the group is
        // marm/mthumb: if -mthumb was given, used_arg stops the walk and marm is not added; if
        // neither was given, the end of the group is reached and marm is.
        while (*r != ' ' && *r != '\0') {
          q = r;
          while (*q != ' ' && *q != '/' && *q != '\0')
            q++;
          if (used_arg(r, static_cast<int>(q - r)))
            break;
          if (*q != '/') {
            list.push_back(d);
            break;
          }
          r = q + 1;
        }
        break;
      }
      if (*q == '\0')
        break;
    }
  }
}

void split_defaults() {
  // Clearing first lets the function run again without doubling the defaults.
  mdswitches.clear();
  const char *start = multilib_defaults;
  while (*start == ' ' || *start == '\t')
    start++;
  while (*start != '\0') {
    const char *end = start;
    while (*end != ' ' && *end != '\t' && *end != '\0')
      end++;
    mdswitches.push_back({start, static_cast<int>(end - start)});
    start = end;
    while (*start == ' ' || *start == '\t')
      start++;
  }
}

} // namespace

const char *multilib_select = select_text().c_str();
// Pairs of an option as given and the name used in the select table, so mle and mlittle-endian
// count as one.
const char *multilib_matches = "mbe mbig-endian;mle mlittle-endian;marm marm;mthumb mthumb;"
                               "mfloat-abi=hard mfloat-abi=hard;mlittle-endian mlittle-endian;"
                               "mbig-endian mbig-endian;mhard-float mhard-float;msoft-float msoft-float;"
                               "mno-thumb-interwork mno-thumb-interwork;mthumb-interwork mthumb-interwork;";
const char *multilib_exclusions = "";
// fno-leading-underscore is in no group of multilib_options, so it never joins the list in effect,
// but default_arg still accepts it.
const char *multilib_defaults = "marm mlittle-endian msoft-float mno-thumb-interwork fno-leading-underscore";
// Blanks separate the groups and '/' separates the alternatives within one.
const char *multilib_options =
    "marm/mthumb mfloat-abi=hard mlittle-endian/mbig-endian mhard-float/msoft-float mno-thumb-interwork/mthumb-interwork";
const char *multilib_extra = "";

// The list is built at the first call and then kept, so the switches and the defaults must be
// final by then.
int used_arg(const char *p, int len) {
  if (mswitches == nullptr)
    build_in_effect_list();
  for (const mswitchstr &m : *mswitches)
    if (len == m.len && std::strncmp(p, m.str, static_cast<size_t>(len)) == 0)
      return 1;
  return 0;
}

int default_arg(const char *p, int len) {
  for (const mswitchstr &d : mdswitches)
    if (len == d.len && std::strncmp(p, d.str, static_cast<size_t>(len)) == 0)
      return 1;
  return 0;
}

void set_multilib_dir() {
  // Comes before any used_arg call, because building the list in effect reads the split defaults.
  split_defaults();

  for (const char *p = multilib_exclusions; *p != '\0'; ++p) {
    if (*p == '\n')
      continue;
    bool ok = true;
    p = scan_entry(
        p,
        [&ok](const char *arg, int len) {
          bool not_arg = *arg == '!';
          // Holds when the option is in effect and has no "!", or has one and is not in effect.
          ok = used_arg(arg + not_arg, len - not_arg) != not_arg;
          return ok;
        },
        "multilib exclusions %qs is invalid", multilib_exclusions);
    // When all the options of an exclusion hold, no directory is chosen and both directory
    // variables stay as they were.
    if (ok)
      return;
  }

  bool first = true;
  for (const char *p = multilib_select; *p != '\0'; ++p) {
    if (*p == '\n')
      continue;
    const char *this_path = p;
    p = entry_dir_end(p);
    size_t this_path_len = static_cast<size_t>(p - this_path);
    // ok accepts an entry with the help of defaults; ndfltok stays true only if each option holds
    // by the list in effect alone.
    bool ok = true, ndfltok = true;
    p = scan_entry(
        p + 1,
        [&](const char *arg, int len) {
          bool not_arg = *arg == '!';
          ok = used_arg(arg + not_arg, len - not_arg) != not_arg;
          if (!ok)
            ndfltok = false;
          // A default is satisfied whatever the command line says.
          if (default_arg(arg + not_arg, len - not_arg))
            ok = true;
          return ok;
        },
        "multilib select %qs is invalid", multilib_select);
    // The first accepted entry decides. With only -mthumb given, "." fails on !mthumb, and so does
    // "arm", although its marm passes as a default; "thumb" is accepted. An accepted "." leaves
    // multilib_dir unset but still ends the choice.
    if (ok && first) {
      if (this_path_len != 1 || this_path[0] != '.') {
        std::string dir(this_path, this_path_len);
        // An entry's directory may read "dir:osdir"; only the part before the colon is kept here.
        multilib_dir = xstrdup(dir.substr(0, dir.find(':')).c_str());
      }
      first = false;
    }
    // The part after the colon is taken only from an entry that matched without help from
    // defaults, and the search ends there.
    if (ndfltok) {
      const char *colon = static_cast<const char *>(std::memchr(this_path, ':', this_path_len));
      if (colon != nullptr) {
        multilib_os_dir = xstrndup(colon + 1, static_cast<size_t>(this_path + this_path_len - colon - 1));
        break;
      }
    }
  }

  // A lone "." means no subdirectory and becomes null. Otherwise a missing OS directory shares the
  // pointer of multilib_dir, so the two must not be freed separately.
  if (multilib_dir == nullptr && multilib_os_dir != nullptr && std::strcmp(multilib_os_dir, ".") == 0)
    multilib_os_dir = nullptr;
  else if (multilib_dir != nullptr && multilib_os_dir == nullptr)
    multilib_os_dir = multilib_dir;
}

void print_multilib_info() {
  const char *last_path = nullptr;
  size_t last_path_len = 0;
  const char *const select_invalid = "multilib select %qs is invalid";
  for (const char *p = multilib_select; *p != '\0'; ++p) {
    if (*p == '\n')
      continue;
    const char *this_path = p;
    p = entry_dir_end(p);
    bool skip = this_path[0] == '.' && this_path[1] == ':';

    // An exclusion whose every option is among the entry's (or is a
    // default) hides the entry; the '!' is compared as it stands.
    for (const char *e = multilib_exclusions; *e != '\0' && !skip; ++e) {
      if (*e == '\n')
        continue;
      bool all = true;
      e = scan_entry(
          e,
          [&](const char *this_arg, int len) {
            bool found = default_arg(this_arg, len);
            scan_entry(
                p + 1,
                [&](const char *arg, int alen) {
                  // Comparing over the longer length takes in the separator after the shorter
                  // word, so an option that is only a prefix of another does not match.
                  if (std::strncmp(arg, this_arg, static_cast<size_t>(len < alen ? alen : len)) == 0)
                    found = true;
                  return !found;
                },
                select_invalid, multilib_select);
            all = found;
            return all;
          },
          "multilib exclusion %qs is invalid", multilib_exclusions);
      if (all)
        skip = true;
    }

    if (!skip) {
      // Drops an entry whose directory repeats that of the last one remembered, so only
      // neighbouring repeats are caught.
      skip = last_path != nullptr && static_cast<size_t>(p - this_path) == last_path_len &&
             std::strncmp(last_path, this_path, last_path_len) == 0;
      last_path = this_path;
      last_path_len = static_cast<size_t>(p - this_path);
    }

    // A directory that needs a default was listed already without it.
    if (!skip)
      scan_entry(
          p + 1,
          [&skip](const char *arg, int len) {
            if (*arg != '!' && default_arg(arg, len))
              skip = true;
            return !skip;
          },
          select_invalid, multilib_select);

    std::string line;
    if (!skip) {
      // last_path was set to this entry above, so the loop prints its own directory without any
      // ":osdir" part.
      for (const char *p1 = last_path; p1 < p && *p1 != ':'; p1++)
        line += *p1;
      line += ';';
    }
    // Runs for skipped entries too, because it moves p to the ';' from which the outer loop goes
    // on. The entry for mthumb alone prints as "thumb;@mthumb"; options with "!" are left out.
    p = scan_entry(
        p + 1,
        [&](const char *arg, int len) {
          if (!skip && *arg != '!')
            line.append("@").append(arg, static_cast<size_t>(len));
          return true;
        },
        select_invalid, multilib_select);
    if (skip)
      continue;
    // Each blank-separated word of multilib_extra gets one "@" in front, so "a b" would add
    // "@a@b".
    bool print_at = true;
    for (const char *q = multilib_extra; *q != '\0'; q++) {
      if (*q == ' ') {
        print_at = true;
      } else {
        if (print_at)
          line += '@';
        line += *q;
        print_at = false;
      }
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
  }
}
