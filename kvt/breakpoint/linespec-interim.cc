// INTERIM: see linespec-interim.h.  Goes when the line-specification
// decoder and the symbol tables land.
#include "kvt/breakpoint/linespec-interim.h"

#include <cctype>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/neighbours-interim.h"
#include "kvt/target/progspace.h"

namespace bpt_interim {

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
  if (word.empty())
    error(_("Empty line specification."));
  symtab_and_line sal;
  sal.pspace = current_program_space;
  if (word[0] == '*') {
    sal.pc = parse_and_eval_address(word.c_str() + 1);
    sal.explicit_pc = 1;
    sal.section = ::find_pc_overlay(sal.pc);
    *argptr = p;
    return {sal};
  }
  if (!have_minimal_symbols())
    throw_error(err_not_found, _("No symbol table is loaded.  Use the \"file\" command."));
  if (isdigit(static_cast<unsigned char>(word[0])) || word.find(':') != std::string::npos)
    throw_error(err_not_found, _("No line number information available for \"%s\"."),
                word.c_str());
  minimal_symbol *msym = lookup_minimal_symbol_text(word.c_str(), nullptr);
  if (msym == nullptr)
    throw_error(err_not_found, _("Function \"%s\" not defined."), word.c_str());
  objfile *objf = msymbol_objfile(msym);
  sal.pc = SYMBOL_VALUE_ADDRESS(msym);
  sal.section = SYMBOL_OBJ_SECTION(msym);
  if (funfirstline && objf != nullptr && objf->arch != nullptr)
    sal.pc = kvtarch_skip_prologue(objf->arch, sal.pc);
  *argptr = p;
  return {sal};
}

const char *function_name_at(CORE_ADDR pc) {
  minimal_symbol *msym = kvtsym::lookup_minimal_symbol_by_pc(pc);
  return msym != nullptr ? SYMBOL_LINKAGE_NAME(msym) : nullptr;
}

symtab_and_line find_pc_line(CORE_ADDR pc, int) {
  symtab_and_line sal;
  sal.pspace = current_program_space;
  sal.pc = pc;
  return sal;
}

kvtarch *get_sal_arch(const symtab_and_line &sal) {
  if (sal.section != nullptr && sal.section->objfile != nullptr)
    return sal.section->objfile->arch;
  return nullptr;
}

const char *symtab_filename(::symtab *) { return nullptr; }


} // namespace bpt_interim

namespace bpt_interim {
int find_line_pc(::symtab *, int, CORE_ADDR *) { return 0; }
void skip_prologue_sal(symtab_and_line *) {}
std::vector<symtab_and_line> expand_line_sal(const symtab_and_line &sal) { return {sal}; }
const char *fullname_at(CORE_ADDR) { return nullptr; }
} // namespace bpt_interim
