// Character sets over the host's iconv.
#include "kvt/value/charset.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <cstdio>
#include <glob.h>
#include <iconv.h>
#include <langinfo.h>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/defs.h"

namespace {

// Keeps three settings, the host, target and target wide character sets, and converts bytes
// between sets with iconv. A setting of "auto" stands for a name found at the time of use, from
// the host locale or from the architecture. The names on offer come from charset_enum, which on
// its first call reads the C library's conversion module files and then keeps the list. After a
// set command, validate tries to open the needed conversions and drops the cached big- and
// little-endian wide names. Conversion takes two forms: convert_between_encodings handles a whole
// buffer, and a wchar_iterator walks one in steps, telling valid, invalid and truncated bytes
// apart.
const char auto_name[] = "auto";
const char *host_charset_name = auto_name;
const char *target_charset_name = auto_name;
const char *target_wide_charset_name = auto_name;
// The host locale's codeset, taken once at start-up.
const char *auto_host_charset_name = "ASCII";

// The variants of the wide name for one architecture.
kvtarch *be_le_arch;
// Both belong to be_le_arch and are null when the list has no such variant; target_wide_charset
// fills them.
const char *target_wide_charset_be_name;
const char *target_wide_charset_le_name;

// Null until charset_enum is first called. The vector is not changed after that, so the pointer
// charset_enum returns stays good.
std::vector<const char *> *charset_names;

// The C library has no iconvlist: the names come from its conversion-module
// configuration, plus the names its built-in conversions take.
const char *const builtin_charsets[] = {
    "ANSI_X3.4-1968", "ASCII", "ISO-8859-1", "ISO_8859-1", "LATIN1", "UTF-8", "UTF8",
    "UCS-2", "UCS-2BE", "UCS-2LE", "UCS-4", "UCS-4BE", "UCS-4LE", "UTF-16", "UTF-16BE",
    "UTF-16LE", "UTF-32", "UTF-32BE", "UTF-32LE", "UTF-7", "WCHAR_T"};

// The names seen so far, as views of the copies in the list (which live as
// long as the debugger).
using seen_names = std::unordered_set<std::string_view>;

// Adds one name unless it is unusable or already listed. Trailing slashes go first, so
// "ISO-8859-1//" and "ISO-8859-1" count as the same name.
void add_name(std::vector<const char *> &names, seen_names &seen, std::string_view name) {
  while (!name.empty() && name.back() == '/')
    name.remove_suffix(1);
  // A slash still inside, as in "ISO-10646/UTF8/", marks a name with more than one part, and
  // INTERNAL is the C library's own intermediate form; neither is offered to the user.
  if (name.empty() || name == "INTERNAL" || name.find('/') != std::string_view::npos)
    return;
  if (seen.count(name) != 0)
    return;
  char *copy = static_cast<char *>(xmalloc(name.size() + 1));
  memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  names.push_back(copy);
  // The set must view the copy and not the argument, which may point into a file buffer that is
  // gone once the file has been read.
  seen.insert(std::string_view(copy, name.size()));
}

// The file is read whole and split by hand: a stream per line made this
// the larger part of the debugger's start-up.
void read_gconv_modules(const std::string &file, std::vector<const char *> &names,
                        seen_names &seen) {
  std::string text;
  // A file that cannot be opened leaves the text empty, so it simply adds no names.
  if (FILE *f = fopen(file.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    fclose(f);
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // The last line may lack a newline; it then ends with the text, and pos moves past the end and
    // stops the loop.
    if (eol == std::string::npos)
      eol = text.size();
    // A comment is looked for on this line only.
    const void *hash = memchr(text.data() + pos, '#', eol - pos);
    // Text from the hash sign on is cut off, so a line holding just a comment yields no words.
    size_t end = hash != nullptr ? size_t(static_cast<const char *>(hash) - text.data()) : eol;
    std::string_view words[3];
    size_t count = 0, i = pos;
    while (count < 3) {
      while (i < end && blank(text[i]))
        i++;
      if (i == end)
        break;
      size_t start = i;
      while (i < end && !blank(text[i]))
        i++;
      words[count++] = std::string_view(text).substr(start, i - start);
    }
    // Moves on before the word count is tested, since the continue below would otherwise stay on
    // the same line for ever.
    pos = eol + 1;
    if (count < 3)
      continue;
    // Both names are wanted in either kind of line. "alias LATIN1// ISO-8859-1//" gives two names,
    // and "module INTERNAL ISO-8859-1// ..." gives the one that add_name does not reject. Words
    // after the third are not looked at.
    if (words[0] == "alias" || words[0] == "module") {
      add_name(names, seen, words[1]);
      add_name(names, seen, words[2]);
    }
  }
}

void read_gconv_dir(const std::string &dir, std::vector<const char *> &names,
                    seen_names &seen) {
  read_gconv_modules(dir + "/gconv-modules", names, seen);
  std::string sub = dir + "/gconv-modules.d";
  if (DIR *d = opendir(sub.c_str())) {
    std::vector<std::string> files;
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // The size test leaves out a file named just ".conf".
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0)
        files.push_back(sub + "/" + n);
    }
    closedir(d);
    // readdir gives entries in no set order; sorting keeps the list of names the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (auto &f : files)
      read_gconv_modules(f, names, seen);
  }
}

// Builds the list in a fixed order: "auto", the built-in names, then those found in the module
// directories. A name met twice keeps its first place. The vector and its strings are not freed,
// because the settings may point at them.
std::vector<const char *> *build_charset_names(void) {
  auto *names = new std::vector<const char *>;
  seen_names seen;
  names->push_back(auto_name);
  for (const char *b : builtin_charsets)
    add_name(*names, seen, b);
  std::vector<std::string> dirs;
  // The user's directories, separated by colons, are read ahead of the system ones. Empty parts
  // are skipped, so "a::b" gives a and b.
  if (const char *path = getenv("GCONV_PATH")) {
    std::istringstream p(path);
    std::string d;
    while (std::getline(p, d, ':'))
      if (!d.empty())
        dirs.push_back(d);
  }
  // The C library's conversion modules: below a multiarch directory of
  // /usr/lib, or in the plain library directories.
  glob_t found;
  if (glob("/usr/lib/*/gconv", GLOB_ONLYDIR, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; i++)
      dirs.push_back(found.gl_pathv[i]);
  globfree(&found);
  // These are added without checking that they exist, since a missing directory or file just
  // yields nothing.
  for (const char *d : {"/usr/lib64/gconv", "/usr/lib/gconv"})
    dirs.push_back(d);
  for (auto &d : dirs)
    read_gconv_dir(d, *names, seen);
  // The null ends the list for callers that walk it as a plain array, so it has to be pushed last.
  names->push_back(nullptr);
  return names;
}

const char *auto_target_charset(kvtarch *arch) { return kvtarch_auto_charset(arch); }
const char *auto_target_wide_charset(kvtarch *arch) { return kvtarch_auto_wide_charset(arch); }

// Checks the current settings by opening a conversion from the host set to the wide set and
// another to the target set, closing both at once. An unknown name or an unsupported pair ends in
// error().
void validate(kvtarch *arch) {
  const char *host_cset = host_charset();
  const char *target_cset = target_charset(arch);
  // The setting is read directly and not through target_wide_charset, whose cached variants may
  // still belong to the previous setting.
  const char *target_wide_cset = target_wide_charset_name;
  if (strcmp(target_wide_cset, auto_name) == 0)
    target_wide_cset = auto_target_wide_charset(arch);
  iconv_t desc = iconv_open(target_wide_cset, host_cset);
  if (desc == reinterpret_cast<iconv_t>(-1))
    error(_("Cannot convert between character sets `%s' and `%s'"), target_wide_cset, host_cset);
  iconv_close(desc);
  desc = iconv_open(target_cset, host_cset);
  if (desc == reinterpret_cast<iconv_t>(-1))
    error(_("Cannot convert between character sets `%s' and `%s'"), target_cset, host_cset);
  iconv_close(desc);
  // A changed setting recomputes the wide-name variants.
  be_le_arch = nullptr;
}

// The command is registered on the host setting's variable, so on entry just the host name has
// changed. Copying it here is what makes one command set both.
void set_charset_sfunc(char *, int, cmd_list_element *) {
  target_charset_name = host_charset_name;
  validate(get_current_arch());
}

void set_host_charset_sfunc(char *, int, cmd_list_element *) { validate(get_current_arch()); }
void set_target_charset_sfunc(char *, int, cmd_list_element *) { validate(get_current_arch()); }
void set_target_wide_charset_sfunc(char *, int, cmd_list_element *) {
  validate(get_current_arch());
}

void show_host_charset_name(ui_file *file, int, cmd_list_element *, const char *value) {
  if (strcmp(value, auto_name) == 0)
    fprintf_filtered(file, _("The host character set is \"auto; currently %s\".\n"),
                     auto_host_charset_name);
  else
    fprintf_filtered(file, _("The host character set is \"%s\".\n"), value);
}

void show_target_charset_name(ui_file *file, int, cmd_list_element *, const char *value) {
  if (strcmp(value, auto_name) == 0)
    fprintf_filtered(file, _("The target character set is \"auto; currently %s\".\n"),
                     auto_target_charset(get_current_arch()));
  else
    fprintf_filtered(file, _("The target character set is \"%s\".\n"), value);
}

void show_target_wide_charset_name(ui_file *file, int, cmd_list_element *, const char *value) {
  if (strcmp(value, auto_name) == 0)
    fprintf_filtered(file, _("The target wide character set is \"auto; currently %s\".\n"),
                     auto_target_wide_charset(get_current_arch()));
  else
    fprintf_filtered(file, _("The target wide character set is \"%s\".\n"), value);
}

// The value handed in covers one setting only, so it is ignored and the three settings are read
// directly.
void show_charset(ui_file *file, int from_tty, cmd_list_element *c, const char *) {
  show_host_charset_name(file, from_tty, c, host_charset_name);
  show_target_charset_name(file, from_tty, c, target_charset_name);
  show_target_wide_charset_name(file, from_tty, c, target_wide_charset_name);
}

// The cleanup receives the address of the descriptor, so the variable must still be alive when the
// cleanup runs.
void cleanup_iconv(void *p) { iconv_close(*static_cast<iconv_t *>(p)); }

} // namespace

const char *auto_host_charset_for_codeset(const char *codeset) {
  if (codeset == nullptr || *codeset == '\0' || strcmp(codeset, "646") == 0)
    return "ASCII";
  return codeset;
}

const char *default_auto_charset(void) { return auto_host_charset_name; }
const char *default_auto_wide_charset(void) { return "UTF-32"; }

const char *host_charset(void) {
  if (strcmp(host_charset_name, auto_name) == 0)
    return auto_host_charset_name;
  return host_charset_name;
}

const char *target_charset(kvtarch *arch) {
  if (strcmp(target_charset_name, auto_name) == 0)
    return auto_target_charset(arch);
  return target_charset_name;
}

const char *target_wide_charset(kvtarch *arch) {
  // The search through all names is done once per architecture. A call for another architecture
  // repeats it, and validate forces a repeat by clearing be_le_arch.
  if (arch != be_le_arch) {
    be_le_arch = arch;
    target_wide_charset_be_name = nullptr;
    target_wide_charset_le_name = nullptr;
    const char *basename = target_wide_charset_name;
    if (strcmp(basename, auto_name) == 0)
      basename = auto_target_wide_charset(arch);
    size_t len = strlen(basename);
    for (const char *const *p = charset_enum(); *p != nullptr; p++) {
      // Looks for the base name followed by exactly "BE" or "LE": "UTF-32" finds "UTF-32BE" and
      // "UTF-32LE". A name that already has a suffix, such as "UTF-16LE", finds neither and is
      // used as it stands.
      if (strncmp(*p, basename, len) == 0) {
        if (strcmp(*p + len, "BE") == 0)
          target_wide_charset_be_name = *p;
        if (strcmp(*p + len, "LE") == 0)
          target_wide_charset_le_name = *p;
      }
    }
  }
  // Picks the variant that fits the target's byte order. Without one, the plain name is returned,
  // and the byte order is then left to iconv's reading of that name.
  if (kvtarch_byte_order(arch) == OXL_ENDIAN_BIG) {
    if (target_wide_charset_be_name != nullptr)
      return target_wide_charset_be_name;
  } else if (target_wide_charset_le_name != nullptr) {
    return target_wide_charset_le_name;
  }
  if (strcmp(target_wide_charset_name, auto_name) == 0)
    return auto_target_wide_charset(arch);
  return target_wide_charset_name;
}

const char *const *charset_enum(void) {
  // The first call does the file reading; later calls return the same array.
  if (charset_names == nullptr)
    charset_names = build_charset_names();
  return charset_names->data();
}

void convert_between_encodings(const char *from, const char *to, const unsigned char *bytes,
                               unsigned int num_bytes, int width, std::string *output,
                               enum transliterations translit) {
  // With equal names the bytes are appended as they are, without being checked against the set.
  // The comparison is by spelling, so two aliases of one set still go through iconv.
  if (strcmp(from, to) == 0) {
    output->append(reinterpret_cast<const char *>(bytes), num_bytes);
    return;
  }
  iconv_t desc = iconv_open(to, from);
  if (desc == reinterpret_cast<iconv_t>(-1))
    perror_with_name(_("Converting character sets"));
  cleanup *c = make_cleanup(cleanup_iconv, &desc);
  char *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(bytes));
  size_t inleft = num_bytes;
  size_t space_request = num_bytes > 0 ? num_bytes : 1;
  while (inleft > 0) {
    size_t old_size = output->size();
    // The string is grown first so that iconv can write straight into it, and is cut back
    // afterwards to the bytes really written. What was in OUTPUT before the call stays in front.
    output->resize(old_size + space_request);
    char *outp = &(*output)[old_size];
    size_t outleft = space_request;
    size_t r = iconv(desc, &inp, &inleft, &outp, &outleft);
    // Saved at once, because the resize below may change errno.
    int saved_errno = errno;
    // Keep only what was converted.
    output->resize(old_size + space_request - outleft);
    if (r == static_cast<size_t>(-1)) {
      switch (saved_errno) {
      case EILSEQ:
        if (translit == translit_none)
          error(_("Could not convert character to `%s' character set"), to);
        // Writes one character's worth of bad bytes as octal escapes, then resumes the conversion
        // after them. With WIDTH 2 the bytes 0xff 0x07 become \377\007. WIDTH must be positive, or
        // the loop would not move past the bad bytes.
        for (int i = 0; i < width && inleft > 0; i++) {
          // Room for a backslash, three octal digits and the ending null.
          char octal[5];
          xsnprintf(octal, sizeof octal, "\\%.3o", static_cast<unsigned char>(*inp) & 0xff);
          output->append(octal);
          inp++;
          inleft--;
        }
        break;
      case E2BIG:
        // What was converted so far is kept and the input pointer has moved past it; the next
        // round goes on from there with twice the room.
        space_request *= 2;
        break;
      case EINVAL:
        // An incomplete sequence at the end is dropped.
        inleft = 0;
        break;
      default:
        perror_with_name(_("Internal error while converting character sets"));
      }
    }
  }
  do_cleanups(c);
}

// One walk over a byte buffer. The iterator owns the iconv descriptor and the output array, but
// input points into the caller's buffer, which must outlive the walk. The input pointer and the
// byte count move together.
struct wchar_iterator {
  iconv_t desc;
  const unsigned char *input;
  size_t bytes;
  size_t width;
  kvt_wchar_t *out;
  size_t out_size;
  // Whether the state iconv keeps has been emptied at the end of input.
  bool flushed;
};

wchar_iterator *make_wchar_iterator(const unsigned char *input, size_t bytes,
                                    const char *charset, size_t width) {
  iconv_t desc = iconv_open("wchar_t", charset);
  if (desc == reinterpret_cast<iconv_t>(-1))
    perror_with_name(_("Converting character sets"));
  wchar_iterator *result = static_cast<wchar_iterator *>(xmalloc(sizeof(wchar_iterator)));
  result->desc = desc;
  result->input = input;
  result->bytes = bytes;
  // A width of zero would make an invalid run zero bytes long, and the walk would stand still.
  result->width = width > 0 ? width : 1;
  result->out = static_cast<kvt_wchar_t *>(xmalloc(sizeof(kvt_wchar_t)));
  result->out_size = 1;
  result->flushed = false;
  return result;
}

void free_wchar_iterator(wchar_iterator *iter) {
  iconv_close(iter->desc);
  xfree(iter->out);
  xfree(iter);
}

static void do_cleanup_iterator(void *p) { free_wchar_iterator(static_cast<wchar_iterator *>(p)); }

cleanup *make_cleanup_wchar_iterator(wchar_iterator *iter) {
  return make_cleanup(do_cleanup_iterator, iter);
}

// Performs one step. On ok the return value counts the wide characters in *out_chars, which is the
// iterator's own array and may be overwritten or moved by the next call. *ptr and *len give the
// source bytes of the step. Invalid and incomplete return 0, and the end of input returns -1.
int wchar_iterate(wchar_iterator *iter, enum wchar_iterate_result *out_result,
                  kvt_wchar_t **out_chars, const unsigned char **ptr, size_t *len) {
  // Room for a single wide character makes iconv stop after it. For "AB" the first call yields A
  // with length 1 and reports E2BIG, which is the normal case here, and the second call yields B.
  size_t out_request = 1;
  while (iter->bytes > 0) {
    char *outptr = reinterpret_cast<char *>(&iter->out[0]);
    const unsigned char *orig_inptr = iter->input;
    size_t orig_in = iter->bytes;
    size_t out_avail = out_request * sizeof(kvt_wchar_t);
    char *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(iter->input));
    size_t r = iconv(iter->desc, &inp, &iter->bytes, &outptr, &out_avail);
    iter->input = reinterpret_cast<const unsigned char *>(inp);
    // Characters written are those asked for less those still free: with one asked for and no
    // bytes left over, 1.
    int num = static_cast<int>(out_request - out_avail / sizeof(kvt_wchar_t));
    if (r == static_cast<size_t>(-1)) {
      switch (errno) {
      case EILSEQ:
        // Good characters are handed out first. The input now stands at the bad bytes, so the next
        // call meets the same error with num 0 and reports it then.
        if (num > 0)
          break; // the characters before the invalid one
        // Bytes the converter took before the bad character (a shift
        // sequence) belong to the invalid run, so every byte is reported.
        *out_result = wchar_iterate_invalid;
        *ptr = orig_inptr;
        *len = (iter->input - orig_inptr) + (iter->width < iter->bytes ? iter->width : iter->bytes);
        // The run is clipped to the bytes left: with a width of 4 and 2 bytes remaining, the last
        // 2 are reported.
        iter->input = orig_inptr + *len;
        iter->bytes = orig_in - *len;
        return 0;
      case E2BIG:
        if (num > 0)
          break;
        // One target character makes several wide ones: room for one more.
        iter->input = orig_inptr;
        // Input position and count are put back together, so that the retry converts the same
        // character again with the larger room.
        iter->bytes = orig_in;
        ++out_request;
        if (out_request > iter->out_size) {
          iter->out_size = out_request;
          iter->out = static_cast<kvt_wchar_t *>(
              xrealloc(iter->out, out_request * sizeof(kvt_wchar_t)));
        }
        continue;
      case EINVAL:
        // As with invalid bytes, any finished characters go out first. Otherwise all remaining
        // bytes are reported as one incomplete run, and the walk ends after it.
        if (num > 0)
          break;
        *out_result = wchar_iterate_incomplete;
        *ptr = orig_inptr;
        *len = orig_in;
        iter->input = orig_inptr + orig_in;
        iter->bytes = 0;
        return 0;
      default:
        perror_with_name(_("Internal error while converting character sets"));
      }
    }
    if (num == 0 && iter->bytes == orig_in) {
      // The converter neither moved nor complained (a stateful set such as
      // UTF-7 can do so): take one character's bytes as invalid, so that the
      // walk always moves on.
      *out_result = wchar_iterate_invalid;
      *ptr = iter->input;
      *len = iter->width < iter->bytes ? iter->width : iter->bytes;
      iter->input += *len;
      iter->bytes -= *len;
      return 0;
    }
    *out_result = wchar_iterate_ok;
    *out_chars = iter->out;
    *ptr = orig_inptr;
    *len = orig_in - iter->bytes;
    // The count can be 0 with an ok result, when the converter took bytes without producing a
    // character, as for a shift sequence.
    return num;
  }
  // A converter may hold characters back (a combining character after its
  // base); at the end of input they are asked for, so none is lost.
  while (!iter->flushed) {
    char *outptr = reinterpret_cast<char *>(&iter->out[0]);
    size_t out_avail = out_request * sizeof(kvt_wchar_t);
    size_t r = iconv(iter->desc, nullptr, nullptr, &outptr, &out_avail);
    int num = static_cast<int>(out_request - out_avail / sizeof(kvt_wchar_t));
    // Nothing fitted, so the held characters need a larger array before they can be asked for
    // again.
    if (r == static_cast<size_t>(-1) && errno == E2BIG && num == 0) {
      ++out_request;
      if (out_request > iter->out_size) {
        iter->out_size = out_request;
        iter->out =
            static_cast<kvt_wchar_t *>(xrealloc(iter->out, out_request * sizeof(kvt_wchar_t)));
      }
      continue;
    }
    // If the room ran out after some characters were written, flushed stays false and the next
    // call fetches the rest.
    if (r != static_cast<size_t>(-1))
      iter->flushed = true;
    if (num > 0) {
      *out_result = wchar_iterate_ok;
      *out_chars = iter->out;
      *ptr = iter->input;
      *len = 0;
      return num;
    }
    // Reached when the converter had nothing to give; setting the flag ends the loop and makes
    // later calls report the end directly.
    iter->flushed = true;
  }
  *out_result = wchar_iterate_eof;
  return -1;
}

// '?' is a special case because the mask below would not turn it into the delete character, 0177.
int host_letter_to_control_character(int c) {
  if (c == '?')
    return 0177;
  // Clears bits 0100 and 0040, so 'A' (0101) and 'a' (0141) both give 1, and '[' (0133) gives 033.
  // Bit 0200 is left alone.
  return c & 0237;
}

// Takes one hex digit of either case, 'b' giving 10 + 1 = 11. The caller must have checked the
// character, as anything else is an internal error.
int host_hex_value(int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return 10 + c - 'a';
  if (c >= 'A' && c <= 'F')
    return 10 + c - 'A';
  internal_error(__FILE__, __LINE__, _("not a hex digit"));
}

// The pieces the character set settings' help texts share.
#define HOST_CHARSET_DOC "The `host character set' is the one used by the system KVT is running on.\n"
#define TARGET_CHARSET_DOC                                                                  \
  "The `target character set' is the one used by the program being debugged.\n"
#define TRANSLATES_DOC                                                                      \
  "KVT translates characters and strings between the host and target\ncharacter sets as "    \
  "needed.\n"
// Ends inside an open quote: each help text adds its own command name and closes the quote.
#define LIST_DOC "To see a list of the character sets KVT supports, type `set "

void _initialize_charset(void) {
  // Copied because a later nl_langinfo or setlocale call may overwrite the string. The locale must
  // be set before this runs, or the codeset is that of the "C" locale.
  auto_host_charset_name = xstrdup(auto_host_charset_for_codeset(nl_langinfo(CODESET)));
  // The list of character sets is read from the C library's conversion
  // modules when a command first needs it, not at start-up.
  cmd_list_element *c;
  c = add_setshow_enum_cmd("charset", class_support, nullptr, &host_charset_name,
                           _("Set the host and target character sets."),
                           _("Show the host and target character sets."),
                           _(HOST_CHARSET_DOC TARGET_CHARSET_DOC TRANSLATES_DOC LIST_DOC
                             "charset <TAB>'"),
                           set_charset_sfunc, show_charset, &setlist, &showlist);
  // Stores the function itself without calling it, which is what puts off building the list.
  c->enums_fill = charset_enum;
  c = add_setshow_enum_cmd("host-charset", class_support, nullptr, &host_charset_name,
                           _("Set the host character set."), _("Show the host character set."),
                           _(HOST_CHARSET_DOC
                             "Only supersets of ASCII are supported as host character sets.\n"
                             LIST_DOC "host-charset <TAB>'"),
                           set_host_charset_sfunc, show_host_charset_name, &setlist, &showlist);
  c->enums_fill = charset_enum;
  c = add_setshow_enum_cmd("target-charset", class_support, nullptr, &target_charset_name,
                           _("Set the target character set."), _("Show the target character set."),
                           _(TARGET_CHARSET_DOC TRANSLATES_DOC LIST_DOC "target-charset'<TAB>"),
                           set_target_charset_sfunc, show_target_charset_name, &setlist,
                           &showlist);
  c->enums_fill = charset_enum;
  c = add_setshow_enum_cmd("target-wide-charset", class_support, nullptr,
                           &target_wide_charset_name, _("Set the target wide character set."),
                           _("Show the target wide character set."),
                           _("The `target wide character set' is the one used by the program being "
                             "debugged.\nIn particular it is the encoding used by `wchar_t'.\n"
                             TRANSLATES_DOC LIST_DOC "target-wide-charset'<TAB>"),
                           set_target_wide_charset_sfunc, show_target_wide_charset_name,
                           &setlist, &showlist);
  c->enums_fill = charset_enum;
}
