// Expressions printed back as source text, with the parentheses their
// operators' precedences need, and dumped slot by slot.
#include <cctype>
#include <cstring>
#include <string>

#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/symtab/symtab.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// Turns an expression, held as a flat array of slots in prefix form, back into source text, and
// lists the same slots for debugging. Printing starts at slot 0 with no outer precedence and
// recurses through the language's descriptor. One position is shared by the whole recursion and
// tells the next call where its operand begins, so operands must be printed in the order they are
// stored. The precedence handed down tells an operand whether to parenthesise itself. The dump
// walks the records too, but passes the next index back as its return value. Both sides step by
// record length, so a wrong length puts everything after it out of step.
void print_expression(expression *exp, ui_file *stream) {
  int pc = 0;
  print_subexp(exp, &pc, stream, PREC_NULL);
}

// Operands recurse through here and not straight into print_subexp_standard, so that the stack
// check runs at each level and a language with its own printer sees its own operators. On entry
// *pos must be at the operand's opcode; on return it is at the slot after the operand. prec is how
// tightly the surroundings bind: an operator weaker than that puts itself in parentheses.
void print_subexp(expression *exp, int *pos, ui_file *stream, enum precedence prec) {
  // As in evaluation: an operand nested deeper than the host's stack holds
  // is refused.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  exp->language_defn->la_exp_desc->print_subexp(exp, pos, stream, prec);
}

// Prints left operand, text, right operand and close. A right of PREC_NULL means there is no right
// operand: the function stops after text, ignores close and leaves *pos at whatever follows the
// left operand. That is how the postfix "++" and "--" use it, while a subscript passes "[" and "]"
// with a real precedence. The caller must have moved *pos past the operator's own slots.
void print_operands_around(expression *exp, int *pos, ui_file *stream, enum precedence left,
                           const char *text, enum precedence right, const char *close) {
  print_subexp(exp, pos, stream, left);
  fputs_filtered(text, stream);
  if (right == PREC_NULL)
    return;
  print_subexp(exp, pos, stream, right);
  if (close != nullptr)
    fputs_filtered(close, stream);
}

// The closing parenthesis is written here, so open has to contain the matching one. For the C++
// casts the caller has already written "dynamic_cast<" and passes "> (", which gives
// "dynamic_cast<T> (x)". *pos must already be past the slot holding the type.
void print_type_applied(expression *exp, int *pos, ui_file *stream, type *t, const char *open) {
  type_print(t, "", stream, 0);
  fputs_filtered(open, stream);
  print_subexp(exp, pos, stream, PREC_PREFIX);
  fputs_filtered(")", stream);
}

// Prints the record at *pos and its operands. Opcodes with a layout of their own print everything
// in their case and return; the operators found in the language's table leave the switch and share
// the code at the end, which handles parentheses and associativity. Whatever the case, *pos has to
// be past the whole record before the first operand is printed, because the recursive call starts
// reading there.
void print_subexp_standard(expression *exp, int *pos, ui_file *stream, enum precedence prec) {
  unsigned tem;
  const op_print *op_print_tab;
  // Index of this record's opcode. It stays put while *pos runs ahead through the operands, so the
  // record's own data can still be read as pc + 1, pc + 2 and so on after they are printed. Only
  // the character array scan moves it.
  int pc;
  unsigned nargs;
  const char *op_str;
  int assign_modify = 0;
  enum exp_opcode opcode;
  // How tightly this operator binds, compared with prec at the end. With a left-associative "-" of
  // precedence p, the left operand is printed at p and the right one at p + 1. So (a - b) - c
  // comes out as "a - b - c", while in a - (b - c) the inner "-" has p < p + 1 and keeps its
  // parentheses.
  enum precedence myprec = PREC_NULL;
  // Set to 1 for a right-associative operator.
  int assoc = 0;
  value *val;
  char *tempstr = nullptr;

  op_print_tab = exp->language_defn->la_op_print_tab;
  // Steps over the opcode only; each case adds the rest of its record. OP_LONG takes four slots
  // (opcode, type, value, closing opcode), hence 1 here and 3 in its case.
  pc = (*pos)++;
  opcode = exp->elts[pc].opcode;
  switch (opcode) {
  // Common ops.
  case OP_SCOPE:
    myprec = PREC_PREFIX;
    assoc = 0;
    fputs_filtered(type_name_no_tag(exp->elts[pc + 1].type), stream);
    fputs_filtered("::", stream);
    // The stored length leaves out the terminating NUL, so nargs + 1 bytes are counted when
    // skipping the name. The 4 covers the type, the length on both sides of the name, and the
    // closing opcode.
    nargs = static_cast<unsigned>(exp->elts[pc + 2].longconst);
    (*pos) += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
    fputs_filtered(&exp->elts[pc + 3].string, stream);
    return;

  case OP_LONG: {
    value_print_options opts;
    get_raw_print_options(&opts);
    (*pos) += 3;
    value_print(value_from_longest(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst), stream,
                &opts);
  }
    return;

  case OP_DOUBLE: {
    value_print_options opts;
    get_raw_print_options(&opts);
    (*pos) += 3;
    value_print(value_from_double(exp->elts[pc + 1].type, exp->elts[pc + 2].doubleconst),
                stream, &opts);
  }
    return;

  case OP_VAR_VALUE: {
    const block *b;
    (*pos) += 3;
    b = exp->elts[pc + 1].block;
    // The function's name is put in front only when the block belongs to a function, so a variable
    // x in main's block prints as "main::x". With a null block, or one without a function, the
    // bare symbol name is printed.
    if (b != nullptr && BLOCK_FUNCTION(b) != nullptr && SYMBOL_PRINT_NAME(BLOCK_FUNCTION(b))) {
      fputs_filtered(SYMBOL_PRINT_NAME(BLOCK_FUNCTION(b)), stream);
      fputs_filtered("::", stream);
    }
    fputs_filtered(SYMBOL_PRINT_NAME(exp->elts[pc + 2].symbol), stream);
  }
    return;

  case OP_LAST:
    (*pos) += 2;
    fprintf_filtered(stream, "$%d", longest_to_int(exp->elts[pc + 1].longconst));
    return;

  case OP_REGISTER: {
    const char *name = &exp->elts[pc + 2].string;
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1));
    fprintf_filtered(stream, "$%s", name);
    return;
  }

  case OP_BOOL:
    (*pos) += 2;
    fprintf_filtered(stream, "%s", longest_to_int(exp->elts[pc + 1].longconst) ? "TRUE" : "FALSE");
    return;

  case OP_INTERNALVAR:
    (*pos) += 2;
    fprintf_filtered(stream, "$%s", internalvar_name(exp->elts[pc + 1].internalvar));
    return;

  case OP_FUNCALL:
    (*pos) += 2;
    // The count covers the arguments only. The callee is stored ahead of them and is printed
    // first, outside the loop. Arguments are printed at PREC_ABOVE_COMMA so that a comma
    // expression used as one argument gets parentheses and isn't read as two.
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(" (", stream);
    for (tem = 0; tem < nargs; tem++) {
      if (tem != 0)
        fputs_filtered(", ", stream);
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    }
    fputs_filtered(")", stream);
    return;

  case OP_NAME:
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
    fputs_filtered(&exp->elts[pc + 2].string, stream);
    return;

  case OP_STRING: {
    value_print_options opts;
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
    // The string vector of the C grammar: print its pieces' bytes.
    get_user_print_options(&opts);
    // Pieces are gathered before printing so that they come out as a single literal: "ab" "cd" is
    // printed as "abcd".
    std::string text;
    if (exp->language_defn->la_exp_desc == &exp_descriptor_c) {
      int limit = pc + 2 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
      // The data begins at pc + 2, but its first slot is not part of any piece, so the scan starts
      // at pc + 3. Each piece is one slot with its length followed by the slots holding its bytes.
      // limit is the first slot after the data.
      for (int p = pc + 3; p < limit;) {
        int len = static_cast<int>(exp->elts[p].longconst);
        // Checked before the append, which takes an unsigned size: a negative length would become
        // a huge one. A piece that would run past limit ends the scan, and the pieces collected so
        // far are still printed. An empty piece still moves p on by one slot, so the loop ends.
        if (len < 0 || p + 1 + static_cast<int>(BYTES_TO_EXP_ELEM(len)) > limit)
          break;
        text.append(&exp->elts[p + 1].string, len);
        p += 1 + static_cast<int>(BYTES_TO_EXP_ELEM(len));
      }
    } else
      text.assign(&exp->elts[pc + 2].string, nargs);
    current_language->la_printstr(stream, builtin_type(exp->kvtarch)->builtin_char,
                                  reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<unsigned>(text.size()), nullptr, 0, &opts);
  }
    return;

  case OP_BITSTRING:
    // The length here counts bits, so it is rounded up to bytes before the slots are counted: 9
    // bits give (9 + 7) / 8 = 2 bytes. The record must be skipped in full even though only a
    // placeholder is printed, or the next operand would be read from the middle of the data.
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM((nargs + 7) / 8));
    fprintf_unfiltered(stream, "B'<unimplemented>'");
    return;

  case OP_OBJC_STRING_LITERAL: {
    value_print_options opts;
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
    get_user_print_options(&opts);
    // The string printer gives the quotes.
    fputs_filtered("@", stream);
    current_language->la_printstr(
        stream, builtin_type(exp->kvtarch)->builtin_char,
        reinterpret_cast<const unsigned char *>(&exp->elts[pc + 2].string), nargs, nullptr, 0,
        &opts);
    return;
  }

  case OP_SELECTOR_LITERAL:
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(nargs + 1));
    fprintf_filtered(stream, "@selector(%s)", &exp->elts[pc + 2].string);
    return;

  case OP_OBJC_MESSAGE: {
    // "[receiver key: arg key: arg]", the selector's name read from the
    // program.
    (*pos) += 3;
    nargs = longest_to_int(exp->elts[pc + 2].longconst);
    fputs_filtered("[", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    char *name = nullptr;
    int err = 0;
    // Slot pc + 1 holds only the selector's address, so printing a message reads the target's
    // memory, up to 1024 bytes, and can fail. The "[" and the receiver have been written by then.
    target_read_string(static_cast<CORE_ADDR>(exp->elts[pc + 1].longconst), &name, 1024, &err);
    std::string selector = name != nullptr ? name : "";
    // The name is copied and its buffer freed before err is tested, because error() does not
    // return and the buffer would otherwise leak.
    xfree(name);
    if (err != 0)
      error(_("bad selector"));
    if (nargs == 0) {
      fprintf_filtered(stream, " %s", selector.c_str());
    } else {
      // Arguments past the selector's keywords ("[obj add: 1, 2]") follow
      // the last one after commas.
      size_t start = 0;
      // Each argument takes the next keyword of the selector. "at:put:" with two arguments finds
      // colons at 2 and 6 and prints " at: " and " put: ". With "add:" and two arguments, the
      // first finds the colon at 3 and sets start to 4; the second finds none and gets ", ".
      for (unsigned i = 0; i < nargs; i++) {
        // Once the keywords have run out start is npos and stays so, which sends all later
        // arguments to the comma branch without another search.
        size_t colon = start == std::string::npos ? start : selector.find(':', start);
        if (colon == std::string::npos) {
          fputs_filtered(", ", stream);
          start = colon;
        } else {
          fprintf_filtered(stream, " %s: ", selector.substr(start, colon - start).c_str());
          start = colon + 1;
        }
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
    }
    fputs_filtered("]", stream);
    return;
  }

  case OP_ARRAY:
    (*pos) += 3;
    // Slots pc + 1 and pc + 2 hold the lower and upper bound, both inclusive. Bounds 0 and 2 give
    // 2 - 0 + 1 = 3 elements.
    nargs = longest_to_int(exp->elts[pc + 2].longconst);
    nargs -= longest_to_int(exp->elts[pc + 1].longconst);
    nargs++;
    tem = 0;
    // The array's own record is four slots long, so pc + 4 is the opcode of the first element and
    // pc + 5 its type if that is an OP_LONG. tem stays 0 unless the string form works out, and
    // that is what selects the braces below.
    if (exp->elts[pc + 4].opcode == OP_LONG && exp->elts[pc + 5].type == builtin_type(exp->kvtarch)->builtin_char &&
        exp->language_defn->la_language == language_c) {
      // Attempt to print C character arrays using string syntax.  Walk
      // through the args, picking up one character from each of the
      // OP_LONG expression elements.  If any array element does not
      // match our expection of what we should find for a simple string,
      // revert back to array printing.  Note that the last expression
      // element is an explicit null terminator byte, which doesn't get
      // printed.
      std::string tempbuf;
      // The scan advances pc and leaves *pos alone, so that on a mismatch the brace form can still
      // start from the first element.
      pc += 4;
      while (tem < nargs) {
        if (exp->elts[pc].opcode != OP_LONG ||
            exp->elts[pc + 1].type != builtin_type(exp->kvtarch)->builtin_char) {
          // Not a simple array of char, use regular array printing.
          tem = 0;
          break;
        } else {
          tempbuf.push_back(static_cast<char>(exp->elts[pc + 2].longconst));
          pc += 4;
        }
        tem++;
      }
      // Nonzero tem means all elements were characters. For 'h', 'i', 0 with the array at slot 0,
      // pc goes 4, 8, 12, 16; two characters are printed, and *pos is set to 16 since no
      // print_subexp call has consumed the elements.
      if (tem != 0) {
        value_print_options opts;
        get_user_print_options(&opts);
        current_language->la_printstr(stream, builtin_type(exp->kvtarch)->builtin_char,
                                      reinterpret_cast<const unsigned char *>(tempbuf.data()),
                                      static_cast<unsigned>(tempbuf.size()) - 1, nullptr, 0, &opts);
        (*pos) = pc;
      }
    }
    if (tem == 0) {
      fputs_filtered(" {", stream);
      for (tem = 0; tem < nargs; tem++) {
        if (tem != 0)
          fputs_filtered(", ", stream);
        print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
      }
      fputs_filtered("}", stream);
    }
    return;

  case OP_LABELED:
    tem = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    fputs_filtered(&exp->elts[pc + 2].string, stream);
    fputs_filtered(": ", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;

  case TERNOP_COND:
    // Any context binding tighter than a comma gets the parentheses, function arguments included:
    // a conditional passed to f prints as "f ((a ? b : c))". The closing test further down must
    // stay the same as this one.
    if ((int)prec > (int)PREC_COMMA)
      fputs_filtered("(", stream);
    // Print the subexpressions, forcing parentheses around any binary
    // operations within them.  This is more parentheses than are strictly
    // necessary, but it looks clearer.
    print_subexp(exp, pos, stream, PREC_HYPER);
    fputs_filtered(" ? ", stream);
    print_subexp(exp, pos, stream, PREC_HYPER);
    fputs_filtered(" : ", stream);
    print_subexp(exp, pos, stream, PREC_HYPER);
    if ((int)prec > (int)PREC_COMMA)
      fputs_filtered(")", stream);
    return;

  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("(", stream);
    print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    fputs_filtered(opcode == TERNOP_SLICE ? " : " : " UP ", stream);
    print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    fputs_filtered(")", stream);
    return;

  case STRUCTOP_STRUCT:
    // The member name is stored ahead of the object but written after it. *pos is therefore moved
    // over the name first, and the name is fetched through pc once the object has been printed.
    tem = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(".", stream);
    fputs_filtered(&exp->elts[pc + 2].string, stream);
    return;

  // Will not occur for Modula-2.
  case STRUCTOP_PTR:
    tem = longest_to_int(exp->elts[pc + 1].longconst);
    (*pos) += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("->", stream);
    fputs_filtered(&exp->elts[pc + 2].string, stream);
    return;

  case STRUCTOP_MEMBER:
  case STRUCTOP_MPTR: {
    // A bare qualified name on the right is OBJ.CLASS::NAME as written.
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    // This can only be looked up now: printing the left operand has just brought *pos to the
    // opcode of the right one. The peek doesn't move *pos, so the name is still printed by the
    // call below.
    bool qualified = exp->elts[*pos].opcode == OP_SCOPE;
    if (opcode == STRUCTOP_MEMBER)
      fputs_filtered(qualified ? "." : ".*", stream);
    else
      fputs_filtered(qualified ? "->" : "->*", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;
  }

  case BINOP_SUBSCRIPT:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, "[", PREC_ABOVE_COMMA, "]");
    return;

  case UNOP_POSTINCREMENT:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, "++");
    return;

  case UNOP_POSTDECREMENT:
    print_operands_around(exp, pos, stream, PREC_SUFFIX, "--");
    return;

  case UNOP_CAST:
    (*pos) += 2;
    // Needed when a cast is the operand of something that binds tighter, such as a member access:
    // "((T *) p)->x" would otherwise read as a cast of p->x.
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered("(", stream);
    fputs_filtered("(", stream);
    type_print(exp->elts[pc + 1].type, "", stream, 0);
    fputs_filtered(") ", stream);
    print_subexp(exp, pos, stream, PREC_PREFIX);
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered(")", stream);
    return;

  case UNOP_DYNAMIC_CAST:
  case UNOP_REINTERPRET_CAST:
    fputs_filtered(opcode == UNOP_DYNAMIC_CAST ? "dynamic_cast" : "reinterpret_cast", stream);
    fputs_filtered("<", stream);
    (*pos) += 2;
    print_type_applied(exp, pos, stream, exp->elts[pc + 1].type, "> (");
    return;

  case UNOP_MEMVAL:
    (*pos) += 2;
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered("(", stream);
    // The memval record takes three slots, so pc + 3 is the operand's opcode and pc + 5 the
    // address if that operand is an OP_LONG. In this branch the operand is not printed by
    // print_subexp, so its four slots are skipped by hand below.
    if (TYPE_CODE(exp->elts[pc + 1].type) == TYPE_CODE_FUNC && exp->elts[pc + 3].opcode == OP_LONG) {
      value_print_options opts;
      // A symbol without debug information called as a function: the
      // function at that address, as a value.
      val = value_at_lazy(exp->elts[pc + 1].type, (CORE_ADDR)exp->elts[pc + 5].longconst);
      get_raw_print_options(&opts);
      value_print(val, stream, &opts);
      (*pos) += 4;
    } else {
      fputs_filtered("{", stream);
      type_print(exp->elts[pc + 1].type, "", stream, 0);
      fputs_filtered("} ", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
    }
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered(")", stream);
    return;

  case UNOP_MEMVAL_TLS:
    (*pos) += 3;
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered("(", stream);
    fputs_filtered("{", stream);
    // The type is one slot further on than in UNOP_MEMVAL, at pc + 2, which is also why this
    // record is one slot longer.
    type_print(exp->elts[pc + 2].type, "", stream, 0);
    fputs_filtered("} ", stream);
    print_subexp(exp, pos, stream, PREC_PREFIX);
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered(")", stream);
    return;

  case BINOP_ASSIGN_MODIFY:
    // From here on opcode is the arithmetic operator stored in the record, so that the table
    // yields "+" and the shared code takes its binary branch, adding the "=" itself. The
    // precedence is set by hand to that of an assignment, not taken from the table entry for "+".
    opcode = exp->elts[pc + 1].opcode;
    (*pos) += 2;
    myprec = PREC_ASSIGN;
    // Right-associative: a += (b += c) prints without parentheses, while an assignment on the left
    // gets them.
    assoc = 1;
    assign_modify = 1;
    op_str = "???";
    for (tem = 0; op_print_tab[tem].opcode != OP_NULL; tem++)
      if (op_print_tab[tem].opcode == opcode) {
        op_str = op_print_tab[tem].string;
        break;
      }
    if (op_print_tab[tem].opcode != opcode)
      // Not found; don't try to keep going because we don't know how
      // to interpret further elements.
      error(_("Invalid expression"));
    break;

  // C++ ops.
  case OP_THIS:
    ++(*pos);
    fputs_filtered("this", stream);
    return;

  // Objective-C ops.
  case OP_OBJC_SELF:
    ++(*pos);
    fputs_filtered("self", stream);
    return;

  case BINOP_VAL:
    (*pos) += 2;
    fputs_filtered("VAL(", stream);
    type_print(exp->elts[pc + 1].type, "", stream, 0);
    fputs_filtered(",", stream);
    print_subexp(exp, pos, stream, PREC_PREFIX);
    fputs_filtered(")", stream);
    return;

  default:
    op_str = "???";
    for (tem = 0; op_print_tab[tem].opcode != OP_NULL; tem++)
      if (op_print_tab[tem].opcode == opcode) {
        op_str = op_print_tab[tem].string;
        myprec = op_print_tab[tem].precedence;
        // For an operator with one operand this flag doesn't mean associativity: the code at the
        // end reads it as "postfix".
        assoc = op_print_tab[tem].right_assoc;
        break;
      }
    if (op_print_tab[tem].opcode != opcode)
      // Not found; don't try to keep going because we don't know how
      // to interpret further elements.  For example, this happens if
      // opcode is OP_TYPE.
      error(_("Invalid expression"));
  }

  // A left-associative operator parenthesises a right operand of equal
  // precedence, and a right-associative one a left operand.
  if ((int)myprec < (int)prec)
    fputs_filtered("(", stream);
  // The order of the enum matters here: an opcode after BINOP_END that reaches this point is taken
  // to have one operand, and one up to BINOP_END two. A new operator placed on the wrong side
  // would consume the wrong number of operands.
  if ((int)opcode > (int)BINOP_END) {
    if (assoc) {
      // Unary postfix operator.
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(op_str, stream);
    } else {
      // Unary prefix operator.
      fputs_filtered(op_str, stream);
      // Operators written like functions need parentheses of their own around the operand,
      // whatever its precedence.
      if (myprec == PREC_BUILTIN_FUNCTION)
        fputs_filtered("(", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
      if (myprec == PREC_BUILTIN_FUNCTION)
        fputs_filtered(")", stream);
    }
  } else {
    // Binary operator.  Print left operand.  If operator is
    // right-associative, increment precedence for this operand.
    print_subexp(exp, pos, stream, (enum precedence)((int)myprec + assoc));
    // Print the operator itself.
    if (assign_modify)
      fprintf_filtered(stream, " %s= ", op_str);
    else if (op_str[0] == ',')
      fprintf_filtered(stream, "%s ", op_str);
    else
      fprintf_filtered(stream, " %s ", op_str);
    // Print right operand.  If operator is left-associative, increment
    // precedence for this operand.
    print_subexp(exp, pos, stream, (enum precedence)((int)myprec + !assoc));
  }
  if ((int)myprec < (int)prec)
    fputs_filtered(")", stream);
  xfree(tempstr);
}

// Searches the current language's table, not that of a particular expression, since it gets no
// expression. Returns null for an opcode without an entry, so callers must test the result.
const char *op_string(enum exp_opcode op) {
  const op_print *op_print_tab = current_language->la_op_print_tab;
  for (int tem = 0; op_print_tab[tem].opcode != OP_NULL; tem++)
    if (op_print_tab[tem].opcode == op)
      return op_print_tab[tem].string;
  return nullptr;
}

// The name comes from the expression's own language, which may have opcodes the standard list
// doesn't know.
const char *op_name(expression *exp, enum exp_opcode opcode) {
  return exp->language_defn->la_exp_desc->op_name(opcode);
}

// The result is either a string constant or, for an unknown opcode, a static buffer that the next
// unknown opcode overwrites. Use or copy it before calling again.
const char *op_name_standard(enum exp_opcode opcode) {
  // Indexed by opcode, so the entries of the .def file must be in the same order as the values of
  // exp_opcode. An entry whose named flag is zero is reported as unknown.
  static const struct {
    const char *name;
    int named;
  } names[] = {
#define OP(name, named) {#name, named},
#include "kvt/lang/standard-operators.def"
#undef OP
  };
  // The cast to unsigned turns a negative value into a large one, so one comparison rejects both
  // ends of the range.
  if (static_cast<unsigned>(opcode) < sizeof names / sizeof names[0] && names[opcode].named)
    return names[opcode].name;
  // Large enough for any int: 9 characters of "<unknown ", at most 11 for the number, ">" and the
  // NUL make 22.
  static char buf[30];
  xsnprintf(buf, sizeof(buf), "<unknown %d>", opcode);
  return buf;
}

// Lists the array slot by slot without interpreting records, so it depends on no record length.
// note is an optional label and may be null.
void dump_raw_expression(expression *exp, ui_file *stream, const char *note) {
  fprintf_filtered(stream, "Dump of expression @ ");
  kvt_print_host_address(exp, stream);
  if (note)
    fprintf_filtered(stream, ", %s:", note);
  fprintf_filtered(stream, "\n\tLanguage %s, %d elements, %ld bytes each.\n",
                   exp->language_defn->la_name, exp->nelts, static_cast<long>(sizeof(exp_element)));
  fprintf_filtered(stream, "\t%5s  %20s  %16s  %s\n", "Index", "Opcode", "Hex Value",
                   "String Value");
  for (int elt = 0; elt < exp->nelts; elt++) {
    fprintf_filtered(stream, "\t%5d  ", elt);
    // Every slot is named as if it were an opcode, including those holding lengths, pointers or
    // text. For such slots the name means nothing, and the number and the bytes beside it are what
    // to read.
    const char *opcode_name = op_name(exp, exp->elts[elt].opcode);
    fprintf_filtered(stream, "%20s  ", opcode_name);
    print_longest(stream, 'd', 0, exp->elts[elt].longconst);
    fprintf_filtered(stream, "  ");
    // The bytes are read as unsigned char because isprint() is undefined for negative values other
    // than EOF. Unprintable bytes show as dots, so names stored in the array can be read across
    // the rows.
    const unsigned char *eltscan = reinterpret_cast<const unsigned char *>(&exp->elts[elt]);
    for (size_t eltsize = sizeof(exp_element); eltsize-- > 0; eltscan++)
      fprintf_filtered(stream, "%c", isprint(*eltscan) ? (*eltscan & 0xFF) : '.');
    fprintf_filtered(stream, "\n");
  }
}

// Current depth of the dump in columns, two per level. dump_subexp adds before dumping a record's
// body and takes the same amount off afterwards.
static int indent = 0;

// Prints the line heading for the record at elt, lets the language's descriptor dump the rest, and
// returns the index of the next record. An index out of range yields nelts, which also ends the
// loop in dump_prefix_expression.
int dump_subexp(expression *exp, ui_file *stream, int elt) {
  // A record the dump misreads must not take it past the end.
  if (elt < 0 || elt >= exp->nelts)
    return exp->nelts;
  fprintf_filtered(stream, "\n");
  fprintf_filtered(stream, "\t%5d  ", elt);
  for (int i = 1; i <= indent; i++)
    fprintf_filtered(stream, " ");
  indent += 2;
  fprintf_filtered(stream, "%-20s  ", op_name(exp, exp->elts[elt].opcode));
  elt = exp->language_defn->la_exp_desc->dump_subexp_body(exp, stream, elt);
  indent -= 2;
  return elt;
}

// Expects elt at the opcode, whose name dump_subexp has already printed, and returns the index
// after the record and its operands. Operands go back through dump_subexp, which checks the index
// and indents them. Once past the opcode, elt is one higher than pc in print_subexp_standard, so
// the type of an OP_LONG is at elt here and at pc + 1 there.
int dump_subexp_body_standard(expression *exp, ui_file *stream, int elt) {
  int opcode = exp->elts[elt++].opcode;
  if (elt > exp->nelts)
    return elt;

  switch (opcode) {
  // The groups fall through so that each adds one operand: a conditional dumps one here, one with
  // the binary operators and one with the unary ones, three in all.
  case TERNOP_COND:
  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT:
    elt = dump_subexp(exp, stream, elt);
    [[fallthrough]];
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_LSH:
  case BINOP_RSH:
  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  COMPARISON_OPCODE_CASES:
  case BINOP_REPEAT:
  case BINOP_ASSIGN:
  case BINOP_COMMA:
  case BINOP_SUBSCRIPT:
  case BINOP_EXP:
  case BINOP_MIN:
  case BINOP_MAX:
  case BINOP_INTDIV:
  case BINOP_ASSIGN_MODIFY:
  case BINOP_VAL:
  case BINOP_CONCAT:
  case BINOP_SET_MEMBER:
  case BINOP_RANGE:
  case BINOP_END:
  case STRUCTOP_MEMBER:
  case STRUCTOP_MPTR:
    elt = dump_subexp(exp, stream, elt);
    [[fallthrough]];
  case UNOP_NEG:
  case UNOP_LOGICAL_NOT:
  case UNOP_COMPLEMENT:
  case UNOP_IND:
  case UNOP_ADDR:
  case UNOP_PREINCREMENT:
  case UNOP_POSTINCREMENT:
  case UNOP_PREDECREMENT:
  case UNOP_POSTDECREMENT:
  case UNOP_SIZEOF:
  case UNOP_PLUS:
  case UNOP_CAP:
  case UNOP_CHR:
  case UNOP_ORD:
  case UNOP_ABS:
  case UNOP_FLOAT:
  case UNOP_HIGH:
  case UNOP_MAX:
  case UNOP_MIN:
  case UNOP_ODD:
  case UNOP_TRUNC:
    elt = dump_subexp(exp, stream, elt);
    break;
  case OP_LONG:
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt].type, nullptr, stream, 0);
    fprintf_filtered(stream, "), value %ld (0x%lx)", static_cast<long>(static_cast<int>(exp->elts[elt + 1].longconst)),
                     static_cast<long>(static_cast<unsigned>(exp->elts[elt + 1].longconst)));
    elt += 3;
    break;
  case OP_DOUBLE:
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt].type, nullptr, stream, 0);
    fprintf_filtered(stream, "), value %g", static_cast<double>(exp->elts[elt + 1].doubleconst));
    elt += 3;
    break;
  case OP_VAR_VALUE:
    fprintf_filtered(stream, "Block @");
    kvt_print_host_address(exp->elts[elt].block, stream);
    fprintf_filtered(stream, ", symbol @");
    kvt_print_host_address(exp->elts[elt + 1].symbol, stream);
    fprintf_filtered(stream, " (%s)", SYMBOL_PRINT_NAME(exp->elts[elt + 1].symbol));
    elt += 3;
    break;
  case OP_LAST:
    fprintf_filtered(stream, "History element %ld", static_cast<long>(exp->elts[elt].longconst));
    elt += 2;
    break;
  case OP_REGISTER:
    fprintf_filtered(stream, "Register $%s", &exp->elts[elt + 1].string);
    // The length, the name's slots, the length again and the closing opcode.
    elt += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(exp->elts[elt].longconst + 1));
    break;
  case OP_INTERNALVAR:
    fprintf_filtered(stream, "Internal var @");
    kvt_print_host_address(exp->elts[elt].internalvar, stream);
    fprintf_filtered(stream, " (%s)", internalvar_name(exp->elts[elt].internalvar));
    elt += 2;
    break;
  case OP_FUNCALL: {
    int i, nargs;
    nargs = longest_to_int(exp->elts[elt].longconst);
    fprintf_filtered(stream, "Number of args: %d", nargs);
    // Skips the count and the closing opcode. The loop then runs nargs + 1 times because the
    // callee comes before the arguments: a call with two arguments dumps three operands.
    elt += 2;
    for (i = 1; i <= nargs + 1; i++)
      elt = dump_subexp(exp, stream, elt);
  } break;
  case OP_ARRAY: {
    int lower, upper;
    int i;
    lower = longest_to_int(exp->elts[elt].longconst);
    upper = longest_to_int(exp->elts[elt + 1].longconst);
    fprintf_filtered(stream, "Bounds [%d:%d]", lower, upper);
    // Past both bounds and the closing opcode. The elements follow, and as the bounds are
    // inclusive, [0:2] dumps three.
    elt += 3;
    for (i = 1; i <= upper - lower + 1; i++)
      elt = dump_subexp(exp, stream, elt);
  } break;
  case UNOP_MEMVAL:
  case UNOP_CAST:
  case UNOP_DYNAMIC_CAST:
  case UNOP_REINTERPRET_CAST:
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt].type, nullptr, stream, 0);
    fprintf_filtered(stream, ")");
    // The 2 covers the type slot and the closing opcode, which puts the operand next.
    elt = dump_subexp(exp, stream, elt + 2);
    break;
  case UNOP_MEMVAL_TLS:
    fprintf_filtered(stream, "TLS type @");
    kvt_print_host_address(exp->elts[elt + 1].type, stream);
    fprintf_filtered(stream, " (__thread /* \"%s\" */ ", "(null)");
    type_print(exp->elts[elt + 1].type, nullptr, stream, 0);
    fprintf_filtered(stream, ")");
    elt = dump_subexp(exp, stream, elt + 3);
    break;
  case OP_TYPE:
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt].type, nullptr, stream, 0);
    fprintf_filtered(stream, ")");
    elt += 2;
    break;
  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR: {
    const char *elem_name;
    int len;
    len = longest_to_int(exp->elts[elt].longconst);
    elem_name = &exp->elts[elt + 1].string;
    // The precision keeps the output to the stored length. The operand begins after the length,
    // the name with its NUL, the length again and the closing opcode.
    fprintf_filtered(stream, "Element name: `%.*s'", len, elem_name);
    elt = dump_subexp(exp, stream, elt + 3 + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1)));
  } break;
  case OP_SCOPE: {
    const char *elem_name;
    int len;
    fprintf_filtered(stream, "Type @");
    kvt_print_host_address(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " (");
    type_print(exp->elts[elt].type, nullptr, stream, 0);
    fprintf_filtered(stream, ") ");
    len = longest_to_int(exp->elts[elt + 1].longconst);
    elem_name = &exp->elts[elt + 2].string;
    fprintf_filtered(stream, "Field name: `%.*s'", len, elem_name);
    elt += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  } break;
  case OP_STRING:
  case OP_M2_STRING:
  case OP_OBJC_STRING_LITERAL:
  case OP_SELECTOR_LITERAL:
  case OP_NAME: {
    // No format of its own, but the record is skipped whole: its slots are
    // text, not operators.
    LONGEST len = elt < exp->nelts ? exp->elts[elt].longconst : 0;
    fprintf_filtered(stream, "Unknown format");
    // The limit is the size of the whole array in bytes, which no text inside it can exceed. The
    // test has to come before the length is turned into a slot count and narrowed to int.
    // Returning nelts ends the dump.
    if (len < 0 || len > exp->nelts * static_cast<LONGEST>(sizeof(exp_element)))
      return exp->nelts;
    elt += 3 + static_cast<int>(BYTES_TO_EXP_ELEM(len + 1));
  } break;
  case OP_BOOL:
    // Its value slot is a number, not an operator: skipped with the record.
    fprintf_filtered(stream, "Unknown format");
    elt += 2;
    break;
  default:
    // The length of such a record isn't known here, so elt stays just after the opcode and the
    // caller carries on from there.
    fprintf_filtered(stream, "Unknown format");
  }
  return elt;
}

// Shows the expression as source text first and then as an indented tree of records. It needs at
// least one slot, since the first opcode is read before nelts is looked at.
void dump_prefix_expression(expression *exp, ui_file *stream) {
  fprintf_filtered(stream, "Dump of expression @ ");
  kvt_print_host_address(exp, stream);
  fputs_filtered(", after conversion to prefix form:\nExpression: `", stream);
  // A type has no entry in the operator table, so printing it would end in error() and the dump
  // below would never be reached.
  if (exp->elts[0].opcode != OP_TYPE)
    print_expression(exp, stream);
  else
    fputs_filtered("Type printing not yet supported....", stream);
  fprintf_filtered(stream, "'\n\tLanguage %s, %d elements, %ld bytes each.\n",
                   exp->language_defn->la_name, exp->nelts, static_cast<long>(sizeof(exp_element)));
  fputs_filtered("\n", stream);
  // One call covers a record with all its operands; the loop goes on with any slots left after it.
  for (int elt = 0; elt < exp->nelts;)
    elt = dump_subexp(exp, stream, elt);
  fputs_filtered("\n", stream);
}
