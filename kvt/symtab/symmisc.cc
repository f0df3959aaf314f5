// Maintenance dumps of the symbol store.
#include "kvt/symtab/symmisc.h"

#include <regex.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <readline/tilde.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/block.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"
#include "oxl/oxl.h"

// Prints the symbol store's tables, cross-checks partial symbols against full ones and reports
// memory counts. The dumps of full, partial and minimal symbols split their arguments in
// start_dump, which must come first, then hand run_dump a body that writes to the opened file; the
// listings, the check and the statistics print to the debugger's own output instead. Shared
// templates take a pointer to the list member, so one loop serves both symtabs and psymtabs. The
// open file and the split arguments hang on the cleanup chain, which run_dump unwinds at its end.
FILE *std_in;
FILE *std_out;
FILE *std_err;

namespace {

// Falls back to the target's architecture both when OBJFILE is null and when it has no
// architecture of its own, so the address printers built on this need no null check.
kvtarch *objfile_arch_or_default(objfile *objfile) {
  kvtarch *arch = objfile != nullptr ? get_objfile_arch(objfile) : nullptr;
  return arch != nullptr ? arch : target_kvtarch;
}

const char *addr_text(objfile *objfile, CORE_ADDR addr) {
  return paddress(kvtarch_addr_bit(objfile_arch_or_default(objfile)), addr);
}

// LOW, SEP and HIGH, the addresses at the width of OBJFILE's architecture.
void print_addr_range(ui_file *outfile, objfile *objfile, CORE_ADDR low, const char *sep,
                      CORE_ADDR high) {
  fputs_filtered(addr_text(objfile, low), outfile);
  fputs_filtered(sep, outfile);
  fputs_filtered(addr_text(objfile, high), outfile);
}

// Runs FN on each object file of each program space, with that space
// current while it runs; the space current before is current again after.
template <typename F> void for_each_objfile_of_all_spaces(F fn) {
  // ALL_OBJFILES walks the object files of the current program space, which is why each space is
  // made current before the inner loop. The saved space comes back once, after the last one, so FN
  // must not take the current space for the one the user was in.
  cleanup *pspace_chain = save_current_program_space();
  program_space *pspace;
  ALL_PSPACES(pspace) {
    set_current_program_space(pspace);
    objfile *objfile;
    ALL_OBJFILES(objfile)
      fn(objfile);
  }
  do_cleanups(pspace_chain);
}

// The output file of a dump: the first word, "/dev/tty" without one.
ui_file *open_dump_file(char **argv, cleanup **chain) {
  // A null vector and a vector without words both count as no name given.
  const char *name = argv != nullptr && argv[0] != nullptr ? argv[0] : "/dev/tty";
  char *filename = tilde_expand(name);
  // The name goes on the cleanup chain before the open, so the error path, which still prints it,
  // does not have to free it.
  make_cleanup(xfree, filename);
  ui_file *outfile = kvt_fopen(filename, "w");
  if (outfile == nullptr)
    perror_with_name(filename);
  *chain = make_cleanup_ui_file_delete(outfile);
  return outfile;
}

// The pool's chunks, each counted at the normal chunk size: the pool keeps
// no sizes of the chunks it gave to single big objects.
long pool_memory_used(const objalloc *pool) {
  // Gives a view of a chunk's first word. Nothing but the link is read, so the pool's chunks must
  // begin with the pointer to the next one.
  struct chunk_header {
    chunk_header *next;
  };
  long n = 0;
  // Three chunks give 3 * OBJALLOC_CHUNK_SIZE, however full they are, and an empty chain gives 0.
  for (auto *c = static_cast<const chunk_header *>(pool->chunks); c != nullptr; c = c->next)
    n += OBJALLOC_CHUNK_SIZE;
  return n;
}

// What the "maintenance print" dumps share: ARGS split into the output
// file and an optional symbol file name (NULL when absent), the file opened
// and a cleanup chain that frees both.
struct dump_args {
  char **argv;
  // Points into argv, so it must not be used once the cleanups have run.
  const char *symname;
  // Left unset by start_dump; open_dump fills it in.
  ui_file *outfile;
  // Taken before the output file is opened, so unwinding to it also covers what is put on the
  // chain later.
  cleanup *cleanups;
};

// Does the half of the setup that touches no file, so that a caller can check the symbol file name
// before the output file is created or truncated, as maintenance_print_msymbols does. MISSING is
// the error text for a command given without arguments; the code after the test counts on error
// not returning.
dump_args start_dump(char *args, const char *missing) {
  dont_repeat();
  if (args == nullptr)
    error("%s", missing);
  dump_args d;
  d.argv = kvt_buildargv(args);
  d.cleanups = make_cleanup_freeargv(d.argv);
  // The vector ends with a null pointer, so argv[1] may be read only when argv[0] is there.
  // "out.txt foo.c" gives foo.c, and "out.txt" alone gives null, which the dumps take as no
  // filter.
  d.symname = d.argv[0] != nullptr ? d.argv[1] : nullptr;
  return d;
}

void open_dump(dump_args &d) {
  cleanup *file_chain;
  d.outfile = open_dump_file(d.argv, &file_chain);
}

// Uses a counter and not a flag, so scopes nest: the end of an inner one leaves quits allowed for
// the outer one. Each increment is paired with the destructor, so a normal return needs no code of
// its own.
struct immediate_quit_scope {
  immediate_quit_scope() { immediate_quit++; }
  ~immediate_quit_scope() { immediate_quit--; }
};

// Prints nothing for a null section, so callers pass a symbol's section on unchecked.
void print_section_of(ui_file *outfile, obj_section *section) {
  if (section != nullptr)
    fprintf_filtered(outfile, " section %s", section->the_oxl_section->name);
}

void print_read_from(ui_file *outfile, const char *indent, objfile *objfile) {
  fprintf_filtered(outfile, "%sRead from object file %s (", indent, objfile->name);
  kvt_print_host_address(objfile, outfile);
  fprintf_filtered(outfile, ")\n");
}

void print_address_in_section(ui_file *outfile, const char *what, symbol *symbol,
                              objfile *objfile) {
  fputs_filtered(what, outfile);
  fputs_filtered(addr_text(objfile, SYMBOL_VALUE_ADDRESS(symbol)), outfile);
  print_section_of(outfile, SYMBOL_OBJ_SECTION(symbol));
}

const char *dump_name(symbol *symbol) {
  return demangle ? SYMBOL_NATURAL_NAME(symbol) : SYMBOL_LINKAGE_NAME(symbol);
}

// Writes one entry in one of three layouts: labels and struct-domain tags return early with their
// own, the rest print type and name and then a location chosen by the symbol's class. Each path
// that completes ends its own line, so the caller adds no newline.
void print_symbol(symbol *symbol, int depth, ui_file *outfile, objfile *objfile) {
  print_spaces_filtered(depth, outfile);
  if (SYMBOL_DOMAIN(symbol) == LABEL_DOMAIN) {
    fprintf_filtered(outfile, "label %s", dump_name(symbol));
    print_address_in_section(outfile, " at ", symbol, objfile);
    fprintf_filtered(outfile, "\n");
    return;
  }
  if (SYMBOL_DOMAIN(symbol) == STRUCT_DOMAIN) {
    type *t = SYMBOL_TYPE(symbol);
    // A type that knows its tag is printed as it is. Without one the symbol's own name is written
    // ahead of the body, as in "struct foo = ...". The word "union" is the fallback for whatever
    // is neither an enum nor a struct.
    if (t != nullptr && TYPE_TAG_NAME(t) != nullptr) {
      type_print(t, "", outfile, 1);
    } else {
      const char *kind = t != nullptr && TYPE_CODE(t) == TYPE_CODE_ENUM    ? "enum"
                         : t != nullptr && TYPE_CODE(t) == TYPE_CODE_STRUCT ? "struct"
                                                                            : "union";
      fprintf_filtered(outfile, "%s %s = ", kind, SYMBOL_LINKAGE_NAME(symbol));
      type_print(t, "", outfile, 1);
    }
    fprintf_filtered(outfile, ";\n");
    return;
  }
  if (SYMBOL_CLASS(symbol) == LOC_TYPEDEF)
    fprintf_filtered(outfile, "typedef ");
  if (SYMBOL_TYPE(symbol) != nullptr) {
    type_print(SYMBOL_TYPE(symbol), dump_name(symbol), outfile,
               TYPE_CODE(SYMBOL_TYPE(symbol)) != TYPE_CODE_ENUM ? 1 : 0);
    fprintf_filtered(outfile, "; ");
  } else {
    fprintf_filtered(outfile, "%s ", dump_name(symbol));
  }
  // The same bits read as unsigned, for the hex forms: with a 64-bit long, a constant of -1 prints
  // as "const -1 (0xffffffffffffffff)".
  unsigned long hex_value = static_cast<unsigned long>(SYMBOL_VALUE(symbol));
  switch (SYMBOL_CLASS(symbol)) {
  case LOC_CONST:
    fprintf_filtered(outfile, "const %ld (0x%lx)", SYMBOL_VALUE(symbol), hex_value);
    break;
  case LOC_CONST_BYTES: {
    type *t = SYMBOL_TYPE(symbol);
    // The number of bytes comes from the type alone. Without a type it is taken as 0, so no byte
    // is read.
    unsigned len = t != nullptr ? static_cast<unsigned>(TYPE_LENGTH(t)) : 0;
    fprintf_filtered(outfile, "const %u hex bytes:", len);
    for (unsigned i = 0; i < len; i++)
      fprintf_filtered(outfile, " %02x", SYMBOL_VALUE_BYTES(symbol)[i]);
    break;
  }
  case LOC_STATIC:
    print_address_in_section(outfile, "static at ", symbol, objfile);
    break;
  case LOC_REGISTER:
    if (SYMBOL_IS_ARGUMENT(symbol))
      fprintf_filtered(outfile, "parameter register %ld", SYMBOL_VALUE(symbol));
    else
      fprintf_filtered(outfile, "register %ld", SYMBOL_VALUE(symbol));
    break;
  case LOC_ARG:
    fprintf_filtered(outfile, "arg at offset 0x%lx", hex_value);
    break;
  case LOC_REF_ARG:
    fprintf_filtered(outfile, "reference arg at 0x%lx", hex_value);
    break;
  case LOC_REGPARM_ADDR:
    fprintf_filtered(outfile, "address parameter register %ld", SYMBOL_VALUE(symbol));
    break;
  case LOC_LOCAL:
    fprintf_filtered(outfile, "local at offset 0x%lx", hex_value);
    break;
  // The word "typedef" was already printed ahead of the type, and a typedef has no location to
  // add.
  case LOC_TYPEDEF:
    break;
  case LOC_LABEL:
    print_address_in_section(outfile, "label at ", symbol, objfile);
    break;
  case LOC_BLOCK: {
    block *b = SYMBOL_BLOCK_VALUE(symbol);
    fprintf_filtered(outfile, "block object ");
    fputs_filtered(host_address_to_string(b), outfile);
    fprintf_filtered(outfile, ", ");
    // A null block prints as the range 0..0 instead of being dereferenced.
    print_addr_range(outfile, objfile, b != nullptr ? BLOCK_START(b) : 0, "..",
                     b != nullptr ? BLOCK_END(b) : 0);
    print_section_of(outfile, SYMBOL_OBJ_SECTION(symbol));
    break;
  }
  case LOC_UNRESOLVED:
    fprintf_filtered(outfile, "unresolved");
    break;
  case LOC_OPTIMIZED_OUT:
    fprintf_filtered(outfile, "optimized out");
    break;
  case LOC_COMPUTED:
    fprintf_filtered(outfile, "computed at runtime");
    break;
  // A class without a case above shows its number in hex, and the dump goes on.
  default:
    fprintf_filtered(outfile, "botched symbol class %x", SYMBOL_CLASS(symbol));
    break;
  }
  fprintf_filtered(outfile, "\n");
}

// Prints the header, the line table and then the blocks with their symbols. The blocks appear
// under the primary symtab alone: the symtabs of one unit share a blockvector, and printing it for
// each would repeat the same symbols once per source file.
void dump_symtab_1(objfile *objfile, symtab *symtab, ui_file *outfile) {
  fprintf_filtered(outfile, "\nSymtab for file %s\n", symtab->filename);
  if (symtab->dirname != nullptr)
    fprintf_filtered(outfile, "Compilation directory is %s\n", symtab->dirname);
  print_read_from(outfile, "", objfile);
  fprintf_filtered(outfile, "Language: %s\n", language_str(static_cast<enum language>(symtab->language)));

  linetable *l = LINETABLE(symtab);
  if (l != nullptr) {
    fprintf_filtered(outfile, "\nLine table:\n\n");
    // Entries come out in table order, which is by address and not by line, so line numbers may
    // jump back and forth.
    for (int i = 0; i < l->nitems; i++) {
      fprintf_filtered(outfile, " line %d at ", l->item[i].line);
      fputs_filtered(addr_text(objfile, l->item[i].pc), outfile);
      fprintf_filtered(outfile, "\n");
    }
  }
  if (!symtab->primary) {
    fprintf_filtered(outfile, "\nBlockvector same as previous symtab\n\n");
    return;
  }
  fprintf_filtered(outfile, "\nBlockvector:\n\n");
  blockvector *bv = BLOCKVECTOR(symtab);
  for (int i = 0; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
    block *b = BLOCKVECTOR_BLOCK(bv, i);
    // The depth is the number of blocks around this one, counted by climbing to the outermost.
    // With two of them the block is indented by 4 columns and its symbols by 5.
    int depth = 0;
    for (block *sb = BLOCK_SUPERBLOCK(b); sb != nullptr; sb = BLOCK_SUPERBLOCK(sb))
      depth++;
    print_spaces_filtered(depth * 2, outfile);
    fprintf_filtered(outfile, "block #%03d, object at ", i);
    kvt_print_host_address(b, outfile);
    if (BLOCK_SUPERBLOCK(b) != nullptr) {
      fprintf_filtered(outfile, " under ");
      kvt_print_host_address(BLOCK_SUPERBLOCK(b), outfile);
    }
    fprintf_filtered(outfile, ", %d syms/buckets in ", dict_size(BLOCK_DICT(b)));
    print_addr_range(outfile, objfile, BLOCK_START(b), "..", BLOCK_END(b));
    if (BLOCK_FUNCTION(b) != nullptr) {
      fprintf_filtered(outfile, ", function %s", SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(b)));
      if (SYMBOL_DEMANGLED_NAME(BLOCK_FUNCTION(b)) != nullptr)
        fprintf_filtered(outfile, ", %s", SYMBOL_DEMANGLED_NAME(BLOCK_FUNCTION(b)));
    }
    fprintf_filtered(outfile, "\n");
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym) {
      // Each symbol prints under its own catch, so an error costs one entry and the loop goes on.
      // What was already written stays in the output, so the message can follow a half-printed
      // line.
      kvt_exception e = kvt_catch(nullptr, mask_error,
                                  [&] { print_symbol(sym, depth * 2 + 1, outfile, objfile); });
      if (e.reason < 0)
        fprintf_filtered(outfile, "Error printing symbol:\n");
    }
  }
  fprintf_filtered(outfile, "\n");
}

// Text, data and bss have a capital for the ordinary kind and the same letter in lower case for
// the file-local kind: T and t, D and d, B and b. The lower-case u of mst_unknown has no such
// partner and does not mean file-local.
char msymbol_kind_letter(const minimal_symbol *msymbol) {
  switch (MSYMBOL_TYPE(msymbol)) {
  case mst_unknown:
    return 'u';
  case mst_text:
    return 'T';
  case mst_solib_trampoline:
    return 'S';
  case mst_data:
    return 'D';
  case mst_bss:
    return 'B';
  case mst_abs:
    return 'A';
  case mst_file_text:
    return 't';
  case mst_file_data:
    return 'd';
  case mst_file_bss:
    return 'b';
  default:
    return '?';
  }
}

void dump_msymbols(objfile *objfile, ui_file *outfile) {
  fprintf_filtered(outfile, "\nObject file %s:\n\n", objfile->name);
  // The loop below reads the first element before it can test anything, so an empty table must not
  // reach it.
  if (objfile->minimal_symbol_count == 0) {
    fprintf_filtered(outfile, "No minimal symbols found.\n");
    return;
  }
  int index = 0;
  minimal_symbol *msymbol;
  // The walk ends at an element with a null name and pays no heed to the count, which is compared
  // afterwards. A null name at index 7 of 10 would stop the listing there and give the warning "10
  // != 7".
  for (msymbol = objfile->msymbols; SYMBOL_LINKAGE_NAME(msymbol) != nullptr; msymbol++) {
    fprintf_filtered(outfile, "[%2d] %c ", index, msymbol_kind_letter(msymbol));
    fputs_filtered(addr_text(objfile, SYMBOL_VALUE_ADDRESS(msymbol)), outfile);
    fprintf_filtered(outfile, " %s", SYMBOL_LINKAGE_NAME(msymbol));
    print_section_of(outfile, SYMBOL_OBJ_SECTION(msymbol));
    if (msymbol->demangled_name != nullptr)
      fprintf_filtered(outfile, "  %s", msymbol->demangled_name);
    if (msymbol->filename != nullptr && msymbol->filename[0] != '\0')
      fprintf_filtered(outfile, "  %s", msymbol->filename);
    fputs_filtered("\n", outfile);
    index++;
  }
  if (objfile->minimal_symbol_count != index)
    warning(_("internal error:  minimal symbol count %d != %d"), objfile->minimal_symbol_count,
            index);
  fprintf_filtered(outfile, "\n");
}

// Each nonempty text carries its own comma and space, so that VAR_DOMAIN can add nothing at all to
// the line.
const char *psymbol_domain_text(unsigned domain) {
  switch (domain) {
  case UNDEF_DOMAIN:
    return "undefined domain, ";
  case VAR_DOMAIN:
    return "";
  case STRUCT_DOMAIN:
    return "struct domain, ";
  case LABEL_DOMAIN:
    return "label domain, ";
  default:
    return "<invalid domain>, ";
  }
}

const char *psymbol_class_text(unsigned aclass) {
  // Indexed by the numeric value of the address class, so the order must follow that enumeration,
  // and a new class needs its text at its own place. With 15 texts, class 14 gives "computed at
  // runtime" and 15 or more the invalid text.
  static const char *const texts[] = {"undefined",       "constant int",
                                      "static",          "register",
                                      "pass by value",   "pass by reference",
                                      "register address parameter",
                                      "stack parameter", "type",
                                      "label",           "function",
                                      "constant bytes",  "unresolved",
                                      "optimized out",   "computed at runtime"};
  return aclass < sizeof texts / sizeof texts[0] ? texts[aclass] : "<invalid location>";
}

// P points at the first of COUNT neighbouring pointers; the caller has already added the psymtab's
// offset into the object file's list. A count of 0 would print the heading alone, which the
// callers avoid by testing first.
void print_partial_symbols(partial_symbol **p, int count, const char *what, ui_file *outfile,
                           objfile *objfile) {
  fprintf_filtered(outfile, "  %s partial symbols:\n", what);
  while (count-- > 0) {
    fprintf_filtered(outfile, "    `%s'", (*p)->name);
    if (symbol_demangled_name(*p) != nullptr)
      fprintf_filtered(outfile, "  `%s'", symbol_demangled_name(*p));
    fputs_filtered(", ", outfile);
    fputs_filtered(psymbol_domain_text(PSYMBOL_DOMAIN(*p)), outfile);
    fputs_filtered(psymbol_class_text(PSYMBOL_CLASS(*p)), outfile);
    fputs_filtered(", ", outfile);
    fputs_filtered(addr_text(objfile, (*p)->address), outfile);
    fprintf_filtered(outfile, "\n");
    p++;
  }
}

void dump_psymtab(objfile *objfile, partial_symtab *psymtab, ui_file *outfile) {
  fprintf_filtered(outfile, "\nPartial symtab for source file %s ", psymtab->filename);
  fprintf_filtered(outfile, "(object ");
  kvt_print_host_address(psymtab, outfile);
  fprintf_filtered(outfile, ")\n\n");
  print_read_from(outfile, "  ", objfile);
  // The symtab pointer is printed only once the psymtab has been read in; before that there is no
  // full symtab to show.
  if (psymtab->readin) {
    fprintf_filtered(outfile, "  Full symtab was read (at ");
    kvt_print_host_address(psymtab->symtab, outfile);
    fprintf_filtered(outfile, " by function at ");
    kvt_print_host_address(reinterpret_cast<const void *>(psymtab->read_symtab), outfile);
    fprintf_filtered(outfile, ")\n");
  }
  fprintf_filtered(outfile, "  Relocate symbols by ");
  for (int i = 0; i < objfile->num_sections; ++i) {
    if (i != 0)
      fprintf_filtered(outfile, ", ");
    wrap_here("    ");
    // The psymtab's own offsets are preferred, and a null array falls back to the object file's.
    // Either array is indexed up to num_sections, so it must hold an entry for each section.
    fputs_filtered(addr_text(objfile, psymtab->section_offsets != nullptr
                                          ? psymtab->section_offsets[i]
                                          : objfile->section_offsets[i]),
                   outfile);
  }
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Symbols cover text addresses ");
  print_addr_range(outfile, objfile, psymtab->textlow, "-", psymtab->texthigh);
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Depends on %d other partial symtabs.\n",
                   psymtab->number_of_dependencies);
  for (int i = 0; i < psymtab->number_of_dependencies; i++) {
    fprintf_filtered(outfile, "    %d ", i);
    kvt_print_host_address(psymtab->dependencies[i], outfile);
    fprintf_filtered(outfile, " %s\n", psymtab->dependencies[i]->filename);
  }
  // The psymbols of a whole object file sit in two shared lists, one global and one static, and a
  // psymtab owns a slice of each. With offset 40 and count 3 the entries 40, 41 and 42 are
  // printed.
  if (psymtab->n_global_syms > 0)
    print_partial_symbols(objfile->global_psymbols.list + psymtab->globals_offset,
                          psymtab->n_global_syms, "Global", outfile, objfile);
  if (psymtab->n_static_syms > 0)
    print_partial_symbols(objfile->static_psymbols.list + psymtab->statics_offset,
                          psymtab->n_static_syms, "Static", outfile, objfile);
  fprintf_filtered(outfile, "\n");
}

// A compiled expression for the "info" listings, freed on every path.
struct compiled_regexp {
  // Holds a compiled expression only while active is true and is uninitialised otherwise, so both
  // the destructor and matches look at active before they touch it.
  regex_t re;
  bool active = false;
  explicit compiled_regexp(const char *text) {
    // No expression means no filter: active stays false, and matches then accepts each name.
    if (text == nullptr)
      return;
    // REG_NOSUB because callers want a yes or no and no positions. When compiling fails, control
    // leaves the constructor through error with active still false, so regfree is not called on an
    // expression that was not built.
    if (regcomp(&re, text, REG_NOSUB) != 0)
      error(_("Invalid regexp: %s"), text);
    active = true;
  }
  ~compiled_regexp() {
    if (active)
      regfree(&re);
  }
  // The match is not anchored, so the expression "sym" accepts "kvt/symtab/block.c" as well as a
  // plain "sym.c".
  bool matches(const char *name) const {
    return !active || regexec(&re, name, 0, nullptr, 0) == 0;
  }
};

// Opens the output file of D and runs BODY on it, immediate quits allowed.
template <typename F> void run_dump(dump_args &d, F body) {
  open_dump(d);
  // Entered after the file is open, so a failed open does not touch the counter. The count drops
  // again when the function ends, which is after the cleanups below.
  immediate_quit_scope quit_scope;
  body(d.outfile);
  // Unwinds to the point kept by start_dump: the output file, its name, the split arguments and
  // what the caller added in between, such as the full path in maintenance_print_msymbols. D's
  // pointers are stale from here on.
  do_cleanups(d.cleanups);
}

// The dump of the tables in LIST of each object file, or of those of the
// symbol file that ARGS names.
template <typename T>
void dump_tables(char *args, const char *missing, T *objfile::*list,
                 void (*dump)(objfile *, T *, ui_file *)) {
  // T needs a next link and a filename, and LIST says which member of the object file heads the
  // chain.
  dump_args d = start_dump(args, missing);
  run_dump(d, [&](ui_file *outfile) {
    objfile *objfile;
    // Covers the current program space, while the minimal symbol dump goes through each space.
    ALL_OBJFILES(objfile) {
      // The name must equal the table's filename in full: "main.c" does not select "src/main.c". A
      // name that fits no table leaves the output file empty and raises no error.
      for (T *table = objfile->*list; table != nullptr; table = table->next)
        if (d.symname == nullptr || strcmp(d.symname, table->filename) == 0)
          dump(objfile, table, outfile);
    }
  });
}

// The "maintenance info" listing of the tables in LIST whose file names
// REGEXP matches, each printed by PRINT, grouped under their object files.
template <typename T, typename F>
void list_matching_tables(const char *regexp, T *objfile::*list, F print) {
  dont_repeat();
  // Compiled once, ahead of the walk, so a bad expression is reported before anything is printed.
  compiled_regexp re(regexp);
  for_each_objfile_of_all_spaces([&](objfile *objfile) {
    // The object file's heading waits for its first match, and the closing brace depends on this
    // flag too, so an object file without matches leaves no trace in the listing.
    int printed_objfile_start = 0;
    for (T *table = objfile->*list; table != nullptr; table = table->next) {
      // Checked ahead of the match test, so that a long run of tables that do not match can still
      // be interrupted.
      QUIT;
      if (!re.matches(table->filename))
        continue;
      if (!printed_objfile_start) {
        printf_filtered("{ objfile %s ", objfile->name);
        wrap_here("  ");
        printf_filtered("((struct objfile *) %s)\n", host_address_to_string(objfile));
        printed_objfile_start = 1;
      }
      print(objfile, table);
    }
    if (printed_objfile_start)
      printf_filtered("}\n");
  });
}

void print_psymbol_list_entry(const char *what, partial_symbol **list, int count) {
  printf_filtered("    %s ", what);
  // A nonempty slice is written as a debugger expression, an array of COUNT pointers starting at
  // LIST, so that it can be pasted back to inspect the entries.
  if (count != 0)
    printf_filtered("(* (struct partial_symbol **) %s @ %d)\n", host_address_to_string(list),
                    count);
  else
    printf_filtered("(none)\n");
}

// Reports each of the COUNT partial symbols at PSYM that block B lacks.
void check_psymbols_in_block(block *b, partial_symbol **psym, int count, const char *which,
                             partial_symtab *ps) {
  for (; count-- > 0; psym++) {
    // Looks the name up in its search form and under the rules of symbol_matches_domain. A C++
    // struct tag therefore also satisfies a psymbol of the variable domain, while a C tag of that
    // name does not.
    if (lookup_block_symbol(b, SYMBOL_SEARCH_NAME(*psym),
                            static_cast<domain_enum>(PSYMBOL_DOMAIN(*psym))) != nullptr)
      continue;
    printf_filtered("%s symbol `", which);
    puts_filtered((*psym)->name);
    printf_filtered("' only found in ");
    puts_filtered(ps->filename);
    printf_filtered(" psymtab\n");
  }
}

// FORMAT must take exactly one int. A count of 0 drops the line altogether, unlike the totals that
// print_objfile_statistics prints directly.
void print_count_if_any(const char *format, int count) {
  if (count > 0)
    printf_filtered(format, count);
}

} // namespace

void maintenance_print_symbols(char *args, int) {
  dump_tables(args, _("Arguments missing: an output file name and an optional symbol file name"),
              &objfile::symtabs, dump_symtab_1);
}

void maintenance_print_msymbols(char *args, int) {
  dump_args d = start_dump(args, _("print-msymbols takes an output file name and optional symbol file name"));
  const char *symname = d.symname;
  // Filled in only when a symbol file is named. The test in the loop looks at SYMNAME first, so
  // the zeroes are not compared with anything.
  struct stat sym_st {};
  // The symbol file is checked before run_dump opens the output, so a misspelt name fails with the
  // old output file still intact.
  if (symname != nullptr) {
    char *full = xfullpath(symname);
    make_cleanup(xfree, full);
    if (stat(full, &sym_st) != 0)
      perror_with_name(full);
  }
  run_dump(d, [&](ui_file *outfile) {
    for_each_objfile_of_all_spaces([&](objfile *objfile) {
      struct stat obj_st;
      if (symname == nullptr ||
          (stat(objfile->name, &obj_st) == 0 && sym_st.st_ino == obj_st.st_ino))
        dump_msymbols(objfile, outfile);
    });
    fprintf_filtered(outfile, "\n\n");
  });
}

void maintenance_print_psymbols(char *args, int) {
  dump_tables(args, _("print-psymbols takes an output file name and optional symbol file name"),
              &objfile::psymtabs, dump_psymtab);
}

void maintenance_print_objfiles(char *, int) {
  dont_repeat();
  immediate_quit_scope quit_scope;
  for_each_objfile_of_all_spaces([](objfile *objfile) {
    printf_filtered("\nObject file %s:  ", objfile->name);
    printf_filtered("Objfile at ");
    kvt_print_host_address(objfile, kvt_stdout);
    printf_filtered(", oxl at ");
    kvt_print_host_address(objfile->obfd, kvt_stdout);
    printf_filtered(", %d minsyms\n\n", objfile->minimal_symbol_count);
    // An object file may have no symbol reading functions, in which case sf is null and there are
    // no quick tables to ask.
    if (objfile->sf != nullptr)
      objfile->sf->qf->dump(objfile);
    if (objfile->symtabs != nullptr) {
      printf_filtered("Symtabs:\n");
      for (symtab *s = objfile->symtabs; s != nullptr; s = s->next) {
        printf_filtered("%s at ", s->filename);
        kvt_print_host_address(s, kvt_stdout);
        printf_filtered(", ");
        // The symtab hangs on this object file's list but names another one as its owner. The
        // mismatch is flagged in the line, and the walk goes on.
        if (s->objfile != objfile)
          printf_filtered("NOT ON CHAIN!  ");
        wrap_here("  ");
      }
      printf_filtered("\n\n");
    }
  });
}

void maintenance_info_symtabs(char *regexp, int) {
  list_matching_tables(regexp, &objfile::symtabs, [](objfile *, symtab *symtab) {
    printf_filtered("\t{ symtab %s ", symtab->filename);
    wrap_here("    ");
    printf_filtered("((struct symtab *) %s)\n", host_address_to_string(symtab));
    printf_filtered("\t  dirname %s\n", symtab->dirname != nullptr ? symtab->dirname : "(null)");
    // Shows the cached full name as it stands and does not work it out: a symtab whose full name
    // has not been asked for yet can print "(null)" here.
    printf_filtered("\t  fullname %s\n",
                    symtab->fullname != nullptr ? symtab->fullname : "(null)");
    printf_filtered("\t  blockvector ((struct blockvector *) %s)%s\n",
                    host_address_to_string(symtab->blockvector),
                    symtab->primary ? " (primary)" : "");
    printf_filtered("\t  linetable ((struct linetable *) %s)\n",
                    host_address_to_string(symtab->linetable));
    printf_filtered("\t  debugformat %s\n", symtab->debugformat);
    printf_filtered("\t}\n");
  });
}

void maintenance_info_psymtabs(char *regexp, int) {
  list_matching_tables(regexp, &objfile::psymtabs, [](objfile *objfile, partial_symtab *psymtab) {
    printf_filtered("  { psymtab %s ", psymtab->filename);
    wrap_here("    ");
    printf_filtered("((struct partial_symtab *) %s)\n", host_address_to_string(psymtab));
    printf_filtered("    readin %s\n", psymtab->readin ? "yes" : "no");
    printf_filtered("    fullname %s\n",
                    psymtab->fullname != nullptr ? psymtab->fullname : "(null)");
    printf_filtered("    text addresses ");
    print_addr_range(kvt_stdout, objfile, psymtab->textlow, " -- ", psymtab->texthigh);
    printf_filtered("\n");
    print_psymbol_list_entry("globals", objfile->global_psymbols.list + psymtab->globals_offset,
                             psymtab->n_global_syms);
    print_psymbol_list_entry("statics", objfile->static_psymbols.list + psymtab->statics_offset,
                             psymtab->n_static_syms);
    printf_filtered("    dependencies ");
    if (psymtab->number_of_dependencies != 0) {
      printf_filtered("{\n");
      for (int i = 0; i < psymtab->number_of_dependencies; i++) {
        partial_symtab *dep = psymtab->dependencies[i];
        printf_filtered("      psymtab %s ((struct partial_symtab *) %s)\n", dep->filename,
                        host_address_to_string(dep));
      }
      printf_filtered("    }\n");
    } else {
      printf_filtered("(none)\n");
    }
    printf_filtered("  }\n");
  });
}

void maintenance_check_symtabs(char *, int) {
  objfile *objfile;
  partial_symtab *ps;
  ALL_PSYMTABS(objfile, ps) {
    // Asks for the full symtab of each psymtab, which can mean reading it in now. Where none
    // results there is nothing to compare.
    symtab *s = psymtab_to_symtab(ps);
    if (s == nullptr)
      continue;
    blockvector *bv = BLOCKVECTOR(s);
    check_psymbols_in_block(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK),
                            objfile->static_psymbols.list + ps->statics_offset,
                            ps->n_static_syms, "Static", ps);
    // The global block serves twice: for the global names here and, as the block taken to span the
    // whole unit, for the range test below.
    block *b = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
    check_psymbols_in_block(b, objfile->global_psymbols.list + ps->globals_offset,
                            ps->n_global_syms, "Global", ps);
    // An inverted range is reported as bad and goes no further, as comparing it with the symtab
    // would mean nothing. The range 0x1000 - 0x0 ends here and not at the zero test below.
    if (ps->texthigh < ps->textlow) {
      printf_filtered("Psymtab ");
      puts_filtered(ps->filename);
      printf_filtered(" covers bad range ");
      print_addr_range(kvt_stdout, objfile, ps->textlow, " - ", ps->texthigh);
      printf_filtered("\n");
      continue;
    }
    // Both ends are 0 at this point, since an inverted range has already been dealt with; such a
    // psymtab claims no code to compare.
    if (ps->texthigh == 0)
      continue;
    // The symtab may cover more than the psymtab claims, but not less. A claim of 0x1000 - 0x1800
    // is reported against a global block of 0x1000 - 0x1700 and passes against 0x0f00 - 0x1900.
    if (ps->textlow < BLOCK_START(b) || ps->texthigh > BLOCK_END(b)) {
      printf_filtered("Psymtab ");
      puts_filtered(ps->filename);
      printf_filtered(" covers ");
      print_addr_range(kvt_stdout, objfile, ps->textlow, " - ", ps->texthigh);
      printf_filtered(" but symtab covers only ");
      print_addr_range(kvt_stdout, objfile, BLOCK_START(b), " - ", BLOCK_END(b));
      printf_filtered("\n");
    }
  }
}

void print_objfile_statistics(void) {
  for_each_objfile_of_all_spaces([](objfile *objfile) {
    QUIT;
    printf_filtered(_("Statistics for '%s':\n"), objfile->name);
    print_count_if_any(_("  Number of \"stab\" symbols read: %d\n"), OBJSTAT(objfile, n_stabs));
    print_count_if_any(_("  Number of \"minimal\" symbols read: %d\n"),
                       OBJSTAT(objfile, n_minsyms));
    print_count_if_any(_("  Number of \"partial\" symbols read: %d\n"), OBJSTAT(objfile, n_psyms));
    print_count_if_any(_("  Number of \"full\" symbols read: %d\n"), OBJSTAT(objfile, n_syms));
    print_count_if_any(_("  Number of \"types\" defined: %d\n"), OBJSTAT(objfile, n_types));
    if (objfile->sf != nullptr)
      objfile->sf->qf->print_stats(objfile);
    int i = 0, linetables = 0, blockvectors = 0;
    // One pass gives three totals. Blockvectors are counted by primary symtabs, because symtabs
    // that share one would otherwise count it repeatedly: a unit of one source file and two
    // headers adds 3 to the first total and 1 to the last.
    for (symtab *s = objfile->symtabs; s != nullptr; s = s->next) {
      i++;
      if (s->linetable != nullptr)
        linetables++;
      if (s->primary)
        blockvectors++;
    }
    printf_filtered(_("  Number of symbol tables: %d\n"), i);
    printf_filtered(_("  Number of symbol tables with line tables: %d\n"), linetables);
    printf_filtered(_("  Number of symbol tables with blockvectors: %d\n"), blockvectors);
    print_count_if_any(_("  Space used by a.out string tables: %d\n"), OBJSTAT(objfile, sz_strtab));
    printf_filtered(_("  Total memory used for objfile obstack: %d\n"),
                    static_cast<int>(pool_memory_used(objfile->objfile_obstack)));
    printf_filtered(_("  Total memory used for psymbol cache: %d\n"),
                    bcache_memory_used(objfile->psymbol_cache));
    printf_filtered(_("  Total memory used for macro cache: %d\n"),
                    bcache_memory_used(objfile->macro_cache));
    printf_filtered(_("  Total memory used for file name cache: %d\n"),
                    bcache_memory_used(objfile->filename_cache));
  });
}

void print_symbol_bcache_statistics(void) {
  for_each_objfile_of_all_spaces([](objfile *objfile) {
    QUIT;
    printf_filtered(_("Byte cache statistics for '%s':\n"), objfile->name);
    print_bcache_statistics(objfile->psymbol_cache, "partial symbol cache");
    print_bcache_statistics(objfile->macro_cache, "preprocessor macro cache");
    print_bcache_statistics(objfile->filename_cache, "file name cache");
  });
}

// Until this runs the three streams are null, as objects of static storage, so code that uses them
// has to come after it.
void _initialize_symmisc(void) {
  std_in = stdin;
  std_out = stdout;
  std_err = stderr;
}
