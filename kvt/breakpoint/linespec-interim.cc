// INTERIM: see linespec-interim.h.  Goes when the line-specification
// decoder lands.
#include "kvt/breakpoint/linespec-interim.h"

#include <cctype>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/neighbours-interim.h"
#include "kvt/target/progspace.h"

namespace bpt_interim {

// Turns one typed word into a single source position. decode_line_1 cuts the word out, treats a
// leading "*" as an address, and otherwise looks for a function among full symbols and then
// minimal symbols. The caller's pointer moves only on success, so after an error it still points
// at the original text.
static int is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<symtab_and_line> decode_line_1(char **argptr, int funfirstline,
                                           std::vector<char *> *) {
  char *p = *argptr;
  while (is_blank(*p))
    p++;
  // The location is one word: an address expression after "*", or a name.
  char *start = p;
  while (*p != '\0' && !is_blank(*p))
    p++;
  std::string word(start, p);
  while (is_blank(*p))
    p++;
  if (word.empty())
    error(_("Empty line specification."));
  symtab_and_line sal{};
  sal.pspace = current_program_space;
  if (word[0] == '*') {
    sal = find_pc_line(parse_and_eval_address(word.c_str() + 1), 0);
    // The record found describes a whole line, so its pc is replaced by the exact address typed.
    sal.pc = parse_and_eval_address(word.c_str() + 1);
    sal.pspace = current_program_space;
    sal.explicit_pc = 1;
    sal.section = find_pc_overlay(sal.pc);
    *argptr = p;
    return {sal};
  }
  if (!have_full_symbols() && !have_partial_symbols() && !have_minimal_symbols())
    throw_error(err_not_found, _("No symbol table is loaded.  Use the \"file\" command."));
  // Line numbers such as "12" and anything with a colon, such as "a.c:12", are refused before any
  // symbol lookup.
  if (isdigit(static_cast<unsigned char>(word[0])) || word.find(':') != std::string::npos)
    throw_error(err_not_found, _("No line number information available for \"%s\"."),
                word.c_str());
  symbol *sym = lookup_symbol(word.c_str(), nullptr, VAR_DOMAIN, nullptr);
  // A symbol that is not a function, such as a variable, falls through to the minimal symbols.
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) {
    sal = find_function_start_sal(sym, funfirstline);
    if (sal.pspace == nullptr)
      sal.pspace = current_program_space;
    *argptr = p;
    return {sal};
  }
  minimal_symbol *msym = lookup_minimal_symbol_text(word.c_str(), nullptr);
  if (msym == nullptr)
    throw_error(err_not_found, _("Function \"%s\" not defined."), word.c_str());
  CORE_ADDR pc = SYMBOL_VALUE_ADDRESS(msym);
  objfile *objf = msymbol_objfile(msym);
  if (funfirstline && objf != nullptr && objf->arch != nullptr)
    pc = kvtarch_skip_prologue(objf->arch, pc);
  // The lookup uses the address after any prologue skip, so the line matches the place where the
  // breakpoint goes.
  sal = find_pc_sect_line(pc, SYMBOL_OBJ_SECTION(msym), 0);
  sal.pc = pc;
  sal.section = SYMBOL_OBJ_SECTION(msym);
  sal.pspace = current_program_space;
  *argptr = p;
  return {sal};
}

} // namespace bpt_interim
