// The command registry: registration, lookup, deprecation, completion over
// command lists, and help.
#include "kvt/cli/cli-decode.h"

#include <cctype>
#include <regex.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-script.h"
#include "kvt/source/symsearch.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// Adapter that gives a two-argument function the uniform call form stored in func, so cmd_func can
// run an element without knowing which kind of function it holds.
static void do_cfunc(cmd_list_element *c, char *args, int from_tty) {
  c->function.cfunc(args, from_tty);
}

static void do_sfunc(cmd_list_element *c, char *args, int from_tty) {
  c->function.sfunc(args, from_tty, c);
}

// A null cfunc leaves func null as well. That state marks an element that cannot be run:
// cmd_func_p is false for it, help treats it as the name of a class, and lookups with
// ignore_help_classes set pass over it.
void set_cmd_cfunc(cmd_list_element *cmd, cmd_cfunc_ftype *cfunc) {
  cmd->func = cfunc == nullptr ? nullptr : do_cfunc;
  cmd->function.cfunc = cfunc;
}

void set_cmd_sfunc(cmd_list_element *cmd, cmd_sfunc_ftype *sfunc) {
  cmd->func = sfunc == nullptr ? nullptr : do_sfunc;
  cmd->function.sfunc = sfunc;
}

// The adapter is compared as well as the function, because an element set up by set_cmd_sfunc
// keeps its function in the other member and must not match.
int cmd_cfunc_eq(cmd_list_element *cmd, cmd_cfunc_ftype *cfunc) {
  return cmd->func == do_cfunc && cmd->function.cfunc == cfunc;
}

void set_cmd_context(cmd_list_element *cmd, void *context) { cmd->context = context; }
void *get_cmd_context(cmd_list_element *cmd) { return cmd->context; }
void set_cmd_completer(cmd_list_element *cmd, completer_ftype *completer) {
  cmd->completer = completer;
}
enum cmd_types cmd_type(cmd_list_element *cmd) { return cmd->type; }
int cmd_func_p(cmd_list_element *cmd) { return cmd->func != nullptr; }

// Elements without a function end in an error here, so a caller that wants to treat them otherwise
// tests cmd_func_p first.
void cmd_func(cmd_list_element *cmd, char *args, int from_tty) {
  if (cmd_func_p(cmd))
    (*cmd->func)(cmd, args, from_tty);
  else
    error(_("Invalid command"));
}

// Does nothing when run, but being non-null it keeps its command out of the help classes: find_cmd
// still finds the command when ignore_help_classes is set.
void not_just_help_class_command(char *, int) {}
void empty_sfunc(char *, int, cmd_list_element *) {}

// Frees the strings whose flags say the element owns them; the others belong to whoever registered
// the command. The element must already be out of its list and alias chain, since nothing is
// unlinked here.
static void destroy_cmd(cmd_list_element *c) {
  if (c->flags & MALLOCED_REPLACEMENT)
    xfree(c->replacement);
  if (c->flags & MALLOCED_NAME)
    xfree(const_cast<char *>(c->name));
  if (c->flags & MALLOCED_DOC)
    xfree(const_cast<char *>(c->doc));
  free_command_lines(&c->user_commands);
  xfree(c);
}

// Ends one run of C. The count allows for nested runs of the same command, so an element that was
// replaced while running is destroyed when the outermost run ends, not before.
void release_cmd(cmd_list_element *c) {
  if (--c->running == 0 && c->retired)
    destroy_cmd(c);
}

// The link of LIST where NAME belongs: the one that points at the element
// called NAME, or at the first element after it (the list is in the
// order of the names).  Most names differ from their neighbours' in the
// first byte, which is compared before any call.
static cmd_list_element **find_cmd_place(const char *name, cmd_list_element **list) {
  // Bytes are compared unsigned, as strcmp does, so names with bytes above 127 get the same order
  // from the quick test as from the full comparison.
  const unsigned char first = static_cast<unsigned char>(*name);
  for (cmd_list_element **place = list;; place = &(*place)->next) {
    cmd_list_element *iter = *place;
    if (iter == nullptr)
      return place;
    const unsigned char c = static_cast<unsigned char>(*iter->name);
    if (c < first)
      continue;
    // With "info", "input" and "list" in the list, the place for "inspect" is found by passing
    // "info" and "input" through strcmp; "list" then stops the walk on its first byte, and the
    // link that points at it is returned.
    if (c > first || strcmp(iter->name, name) >= 0)
      return place;
  }
}

// Unlinks the element at PLACE (called NAME, if it is) and hands its hooks
// and alias chain to the caller, so a replacement can take them over.
static cmd_list_element *delete_cmd_at(cmd_list_element **place, const char *name,
                                       cmd_list_element **prehook, cmd_list_element **prehookee,
                                       cmd_list_element **posthook,
                                       cmd_list_element **posthookee) {
  *prehook = *prehookee = *posthook = *posthookee = nullptr;
  cmd_list_element *iter = *place;
  // PLACE may point at the next greater name or at the end of the list. Nothing is removed then,
  // and the caller gets null hooks and no aliases.
  if (iter == nullptr || strcmp(iter->name, name) != 0)
    return nullptr;
  // The destroyer runs while the element is still linked and its fields are intact, before any of
  // its hooks are detached.
  if (iter->destroyer)
    iter->destroyer(iter, iter->context);
  // The link back from the other element is cleared so that it doesn't point at an element about
  // to go; add_cmd sets it again to the replacement.
  if (iter->hookee_pre)
    iter->hookee_pre->hook_pre = nullptr;
  *prehook = iter->hook_pre;
  *prehookee = iter->hookee_pre;
  if (iter->hookee_post)
    iter->hookee_post->hook_post = nullptr;
  *posthook = iter->hook_post;
  *posthookee = iter->hookee_post;
  *place = iter->next;
  cmd_list_element *aliases = iter->aliases;
  // An alias is also on the chain of the command it stands for. The walk ends at the alias itself,
  // so it relies on each element with a cmd_pointer being on that chain, which add_alias_cmd sees
  // to.
  if (iter->cmd_pointer) {
    cmd_list_element **prevp = &iter->cmd_pointer->aliases;
    cmd_list_element *a = *prevp;
    while (a != iter) {
      prevp = &a->alias_chain;
      a = *prevp;
    }
    *prevp = iter->alias_chain;
  }
  if (iter->running) {
    // Still on the call path (a command that redefines itself or the
    // command running it): keep it until that run ends, linked to
    // nothing, so its post-hook step finds no hook.
    iter->retired = 1;
    iter->next = nullptr;
    iter->hook_pre = iter->hook_post = iter->hookee_pre = iter->hookee_post = nullptr;
    iter->aliases = iter->cmd_pointer = iter->alias_chain = nullptr;
  } else
    destroy_cmd(iter);
  // These aliases still have cmd_pointer set to the removed element, so the caller must point them
  // at a replacement or know that there are none.
  return aliases;
}

// Unlinks the element called NAME from LIST, as delete_cmd_at does.
static cmd_list_element *delete_cmd(const char *name, cmd_list_element **list,
                                    cmd_list_element **prehook, cmd_list_element **prehookee,
                                    cmd_list_element **posthook,
                                    cmd_list_element **posthookee) {
  return delete_cmd_at(find_cmd_place(name, list), name, prehook, prehookee, posthook,
                       posthookee);
}

// Registers NAME in LIST, replacing an element of the same name but keeping its hooks and aliases.
// NAME and DOC are stored as pointers, not copied, so they must last as long as the element. The
// zeroed allocation leaves the prefix fields, flags and running count empty.
cmd_list_element *add_cmd(const char *name, enum command_class theclass, cmd_cfunc_ftype *fun,
                          const char *doc, cmd_list_element **list) {
  auto *c = static_cast<cmd_list_element *>(xzalloc(sizeof(cmd_list_element)));
  cmd_list_element *iter;
  // One walk finds both the element NAME replaces and the new one's place.
  cmd_list_element **place = find_cmd_place(name, list);
  cmd_list_element *const replaced = *place;
  c->aliases = delete_cmd_at(place, name, &c->hook_pre, &c->hookee_pre, &c->hook_post,
                             &c->hookee_post);
  // The element replaced may have taken others with it (its destroyer).
  if (*place != replaced)
    place = find_cmd_place(name, list);
  // The aliases now stand for the new command, with its help: the old
  // command's may have gone with it.
  for (iter = c->aliases; iter; iter = iter->alias_chain) {
    iter->cmd_pointer = c;
    iter->doc = doc;
  }
  // Each hook relation is stored at both ends. The new element received its own ends from
  // delete_cmd_at; these steps point the other ends at it, so a hook survives the redefinition of
  // its command.
  if (c->hook_pre)
    c->hook_pre->hookee_pre = c;
  if (c->hookee_pre)
    c->hookee_pre->hook_pre = c;
  if (c->hook_post)
    c->hook_post->hookee_post = c;
  if (c->hookee_post)
    c->hookee_post->hook_post = c;

  c->next = *place;
  *place = c;

  c->name = name;
  c->theclass = theclass;
  set_cmd_cfunc(c, fun);
  c->doc = doc;
  c->allow_unknown = 0;
  c->type = not_set_cmd;
  // Default completion is over symbols; commands that take something else are given another
  // completer with set_cmd_completer after registration.
  c->completer = make_symbol_completion_list_fn;
  return c;
}

cmd_list_element *add_com(const char *name, enum command_class theclass, cmd_cfunc_ftype *fun,
                          const char *doc) {
  return add_cmd(name, theclass, fun, doc, &cmdlist);
}

cmd_list_element *add_info(const char *name, cmd_cfunc_ftype *fun, const char *doc) {
  return add_cmd(name, no_class, fun, doc, &infolist);
}

// PREFIXLIST is the address of the list head, not the head itself, so subcommands may be added
// after the prefix command is registered. PREFIXNAME is expected to end in a blank, as "info "
// does: the help and error texts cut off its last character.
cmd_list_element *add_prefix_cmd(const char *name, enum command_class theclass,
                                 cmd_cfunc_ftype *fun, const char *doc,
                                 cmd_list_element **prefixlist, const char *prefixname,
                                 int allow_unknown, cmd_list_element **list) {
  cmd_list_element *c = add_cmd(name, theclass, fun, doc, list);
  c->prefixlist = prefixlist;
  c->prefixname = prefixname;
  c->allow_unknown = allow_unknown;
  return c;
}

cmd_list_element *add_abbrev_prefix_cmd(const char *name, enum command_class theclass,
                                        cmd_cfunc_ftype *fun, const char *doc,
                                        cmd_list_element **prefixlist, const char *prefixname,
                                        int allow_unknown, cmd_list_element **list) {
  cmd_list_element *c =
      add_prefix_cmd(name, theclass, fun, doc, prefixlist, prefixname, allow_unknown, list);
  // The flag keeps the element out of completion and help listings, while lookup still finds it.
  c->abbrev_flag = 1;
  return c;
}

// Makes NAME another name for OLDNAME, which must already be reachable from LIST. The lookup
// follows an alias to its command, so an alias of an alias is attached to the command behind it.
// Help classes are ignored and cannot be aliased.
cmd_list_element *add_alias_cmd(const char *name, const char *oldname,
                                enum command_class theclass, int abbrev_flag,
                                cmd_list_element **list) {
  // The lookup takes a char ** and moves the pointer along, so it is given a writable copy rather
  // than the const argument.
  char *copied_name = static_cast<char *>(alloca(strlen(oldname) + 1));
  strcpy(copied_name, oldname);
  char *text = copied_name;
  cmd_list_element *old = lookup_cmd(&text, *list, "", 1, 1);
  if (old == nullptr) {
    cmd_list_element *prehook, *prehookee, *posthook, *posthookee;
    // Without a target, any element already called NAME is removed too. The assertion requires
    // that it had no aliases or hooks, since nothing would take them over.
    cmd_list_element *aliases =
        delete_cmd(name, list, &prehook, &prehookee, &posthook, &posthookee);
    kvt_assert(!aliases && !prehook && !prehookee && !posthook && !posthookee);
    return nullptr;
  }
  cmd_list_element *c = add_cmd(name, theclass, nullptr, old->doc, list);
  // func and function are copied as a pair. add_cmd was given a null function, and going through
  // set_cmd_cfunc would fix the adapter to do_cfunc, which is wrong for a target set up with
  // set_cmd_sfunc.
  c->func = old->func;
  c->function = old->function;
  c->prefixlist = old->prefixlist;
  c->prefixname = old->prefixname;
  c->allow_unknown = old->allow_unknown;
  c->abbrev_flag = abbrev_flag;
  c->cmd_pointer = old;
  // The alias goes on the front of its target's chain, where delete_cmd_at looks when either of
  // them is removed.
  c->alias_chain = old->aliases;
  old->aliases = c;
  return c;
}

void add_setshow_prefix_cmds(const char *name, enum command_class theclass,
                             cmd_cfunc_ftype *set_func, const char *set_doc,
                             cmd_list_element **set_sublist, const char *set_prefix,
                             cmd_cfunc_ftype *show_func, const char *show_doc,
                             cmd_list_element **show_sublist, const char *show_prefix,
                             std::initializer_list<const char *> aliases) {
  // In each list the prefix command comes before its aliases, because add_alias_cmd looks NAME up
  // there. The aliases carry abbrev_flag 1, so listings show the full name alone.
  add_prefix_cmd(name, theclass, set_func, set_doc, set_sublist, set_prefix, 0, &setlist);
  for (const char *alias : aliases)
    add_alias_cmd(alias, name, theclass, 1, &setlist);
  add_prefix_cmd(name, theclass, show_func, show_doc, show_sublist, show_prefix, 0, &showlist);
  for (const char *alias : aliases)
    add_alias_cmd(alias, name, theclass, 1, &showlist);
}

cmd_list_element *add_com_alias(const char *name, const char *oldname,
                                enum command_class theclass, int abbrev_flag) {
  return add_alias_cmd(name, oldname, theclass, abbrev_flag, &cmdlist);
}

cmd_list_element *add_info_alias(const char *name, const char *oldname, int abbrev_flag) {
  return add_alias_cmd(name, oldname, class_run, abbrev_flag, &infolist);
}

// DEPRECATED_CMD stays for good, while DEPRECATED_WARN_USER is cleared once the user has been
// warned. REPLACEMENT may be null; it is not marked as owned here, so it must outlive the command.
cmd_list_element *deprecate_cmd(cmd_list_element *cmd, const char *replacement) {
  cmd->flags |= (DEPRECATED_CMD | DEPRECATED_WARN_USER);
  cmd->replacement = const_cast<char *>(replacement);
  return cmd;
}

// ---- Lookup ----

static int is_command_char(int c) {
  if (isalnum(c) || c == '-' || c == '_' || c == '+' || c == '<' || c == '>' || c == '$')
    return 1;
  return xdb_commands && (c == '!' || c == '/' || c == '?');
}

// The name ends at the first character that is_command_char rejects, not at a blank: "print/x"
// gives 5 unless xdb_commands makes '/' part of a name. The result is 0 at the end of the text or
// before a character such as '('.
static int find_command_name_length(const char *text) {
  const char *p = text;
  while (is_command_char(static_cast<unsigned char>(*p)))
    p++;
  return p - text;
}

// Counts the elements that COMMAND abbreviates. The result is meaningful when *nfound is 1; with
// more matches it is merely the last one. Callers reject a LEN of 0, which would match every name.
static cmd_list_element *find_cmd(const char *command, int len, cmd_list_element *clist,
                                  int ignore_help_classes, int *nfound) {
  cmd_list_element *found = nullptr;
  *nfound = 0;
  for (cmd_list_element *c = clist; c; c = c->next)
    if (!strncmp(command, c->name, len) && (!ignore_help_classes || c->func)) {
      found = c;
      (*nfound)++;
      // An exact name wins over longer ones: "step" matches "step" and stops with a count of 1
      // although "stepi" follows, while "ste" matches both and is ambiguous.
      if (c->name[len] == '\0') {
        *nfound = 1;
        break;
      }
    }
  return found;
}

// Resolves as many words as name commands, descending through prefix lists, and leaves *text after
// the last word used. Returns null when the first word matches nothing, or CMD_LIST_AMBIGUOUS with
// *text still at the ambiguous word.
cmd_list_element *lookup_cmd_1(char **text, cmd_list_element *clist,
                               cmd_list_element **result_list, int ignore_help_classes) {
  char *command;
  int len, nfound;
  cmd_list_element *found, *c;
  char *line = *text;

  while (**text == ' ' || **text == '\t')
    (*text)++;
  len = find_command_name_length(*text);
  if (len == 0)
    return nullptr;

  // The word is copied so that folding it to lower case leaves the user's line as typed.
  command = static_cast<char *>(alloca(len + 1));
  memcpy(command, *text, len);
  command[len] = '\0';

  found = find_cmd(command, len, clist, ignore_help_classes, &nfound);
  // The spelling as typed is tried first, so names with capitals can be reached; lower case is a
  // second attempt, by which "INFO" finds "info".
  if (nfound == 0) {
    for (int tmp = 0; tmp < len; tmp++)
      command[tmp] = tolower(static_cast<unsigned char>(command[tmp]));
    found = find_cmd(command, len, clist, ignore_help_classes, &nfound);
  }
  if (nfound == 0)
    return nullptr;
  if (nfound > 1) {
    // Null here means that this level's list is the ambiguous one. The level above, if there is
    // one, replaces it with its prefix command, and levels further up leave that in place.
    if (result_list != nullptr)
      *result_list = nullptr;
    return CMD_LIST_AMBIGUOUS;
  }

  *text += len;
  if (found->cmd_pointer) {
    // The warning has to come before the alias is exchanged for its command, since afterwards
    // nothing shows which name was typed. LINE still points at the start of the word.
    if (found->flags & DEPRECATED_WARN_USER)
      deprecated_cmd_warning(&line);
    found = found->cmd_pointer;
  }
  if (found->prefixlist) {
    c = lookup_cmd_1(text, *found->prefixlist, result_list, ignore_help_classes);
    // The next word is no subcommand, so the prefix command itself is the result and the rest of
    // the text is left for its caller to judge.
    if (!c) {
      if (result_list != nullptr)
        *result_list = clist;
      return found;
    }
    if (c == CMD_LIST_AMBIGUOUS) {
      if (result_list != nullptr && !*result_list)
        *result_list = found;
      return c;
    }
    return c;
  }
  if (result_list != nullptr)
    *result_list = clist;
  return found;
}

// CMDTYPE is empty or ends in a blank, which the precision cuts off: "info " gives "help info".
// For an empty one the precision is -1, which printf rules treat as if none were given.
[[noreturn]] static void undef_cmd_error(const char *cmdtype, const char *q) {
  error(_("Undefined %scommand: \"%s\".  Try \"help%s%.*s\"."), cmdtype, q,
        *cmdtype ? " " : "", (int)strlen(cmdtype) - 1, cmdtype);
}

// Wraps lookup_cmd_1 with error reporting and moves *line to the arguments. ALLOW_UNKNOWN applies
// to the first word; below that, the allow_unknown of the prefix command reached decides. A null
// return means an unknown first word that was allowed, or an ambiguous one with a negative
// ALLOW_UNKNOWN.
cmd_list_element *lookup_cmd(char **line, cmd_list_element *list, const char *cmdtype,
                             int allow_unknown, int ignore_help_classes) {
  cmd_list_element *last_list = nullptr;
  cmd_list_element *c;

  if (!*line)
    error(_("Lack of needed %scommand"), cmdtype);

  c = lookup_cmd_1(line, list, &last_list, ignore_help_classes);

  if (!c) {
    if (!allow_unknown) {
      char *q;
      int len = find_command_name_length(*line);
      q = static_cast<char *>(alloca(len + 1));
      strncpy(q, *line, len);
      q[len] = '\0';
      undef_cmd_error(cmdtype, q);
    }
    return nullptr;
  }
  if (c == CMD_LIST_AMBIGUOUS) {
    // last_list is the prefix command whose subcommands were ambiguous, or null when the first
    // word was, in which case the caller's own arguments describe the list.
    int local_allow_unknown = last_list ? last_list->allow_unknown : allow_unknown;
    const char *local_cmdtype = last_list ? last_list->prefixname : cmdtype;
    cmd_list_element *local_list = last_list ? *(last_list->prefixlist) : list;

    // A negative value makes ambiguity acceptable: the prefix command is returned with *line still
    // at the word, so it can treat the word as an argument.
    if (local_allow_unknown < 0)
      return last_list;
    char ambbuf[100];
    const char *p = *line;
    while (*p == ' ' || *p == '\t')
      p++;
    const char *word = p;
    int amb_len = 0;
    while (word[amb_len] && word[amb_len] != ' ' && word[amb_len] != '\t')
      amb_len++;
    ambbuf[0] = '\0';
    for (c = local_list; c; c = c->next)
      if (!strncmp(word, c->name, amb_len)) {
        // The 6 leaves room for ", ", a later ".." and the ending null. The texts joined total at
        // most 93 characters, so with these the buffer holds no more than 98 of its 100 bytes.
        if (strlen(ambbuf) + strlen(c->name) + 6 < sizeof(ambbuf)) {
          if (strlen(ambbuf))
            strcat(ambbuf, ", ");
          strcat(ambbuf, c->name);
        } else {
          strcat(ambbuf, "..");
          break;
        }
      }
    error(_("Ambiguous %scommand \"%s\": %s."), local_cmdtype, word, ambbuf);
  }

  while (**line == ' ' || **line == '\t')
    (*line)++;
  // Text left after a prefix command didn't name a subcommand, so it is an error unless the
  // command accepts arguments of its own.
  if (c->prefixlist && **line && !c->allow_unknown)
    undef_cmd_error(c->prefixname, *line);
  return c;
}

// Splits a line into alias, prefix and command by walking down from cmdlist. Returns 1 on reaching
// a command without subcommands. A line that stops at a prefix command, such as "info" alone,
// returns 0, and the outputs may already be set then, so callers must test the result before using
// them.
int lookup_cmd_composition(const char *text, cmd_list_element **alias,
                           cmd_list_element **prefix_cmd, cmd_list_element **cmd) {
  int nfound;
  cmd_list_element *cur_list = cmdlist;
  cmd_list_element *prev_cmd = nullptr;
  *alias = *prefix_cmd = *cmd = nullptr;
  while (1) {
    while (*text == ' ' || *text == '\t')
      text++;
    int len = find_command_name_length(text);
    if (len == 0)
      return 0;
    char *command = static_cast<char *>(alloca(len + 1));
    memcpy(command, text, len);
    command[len] = '\0';
    *cmd = find_cmd(command, len, cur_list, 1, &nfound);
    if (nfound == 0) {
      for (int tmp = 0; tmp < len; tmp++)
        command[tmp] = tolower(static_cast<unsigned char>(command[tmp]));
      *cmd = find_cmd(command, len, cur_list, 1, &nfound);
    }
    if (nfound != 1)
      return 0;
    // *alias keeps the last alias met on the way down, even when the words after it are full
    // names.
    if ((*cmd)->cmd_pointer) {
      *alias = *cmd;
      *cmd = (*cmd)->cmd_pointer;
    }
    *prefix_cmd = prev_cmd;
    if ((*cmd)->prefixlist == nullptr)
      return 1;
    cur_list = *(*cmd)->prefixlist;
    prev_cmd = *cmd;
    text += len;
  }
}

// Warns once about a deprecated alias or command, and stays silent when the line doesn't resolve
// to a full command.
void deprecated_cmd_warning(char **text) {
  cmd_list_element *alias = nullptr, *prefix_cmd = nullptr, *cmd = nullptr;
  if (!lookup_cmd_composition(*text, &alias, &prefix_cmd, &cmd))
    return;
  if (!((alias ? (alias->flags & DEPRECATED_WARN_USER) : 0) ||
        (cmd->flags & DEPRECATED_WARN_USER)))
    return;

  // The wording depends on which of the two is deprecated. For an alias foo of bar, a deprecated
  // alias gives "Warning: 'foo', an alias for the command 'bar' is deprecated."; a deprecated
  // command gives "Warning: command 'bar' (foo) is deprecated."
  printf_filtered("Warning:");
  if (alias && !(cmd->flags & DEPRECATED_CMD))
    printf_filtered(" '%s', an alias for the", alias->name);
  printf_filtered(" command '");
  if (prefix_cmd)
    printf_filtered("%s", prefix_cmd->prefixname);
  printf_filtered("%s", cmd->name);
  if (alias && (cmd->flags & DEPRECATED_CMD))
    printf_filtered("' (%s) is deprecated.\n", alias->name);
  else
    printf_filtered("' is deprecated.\n");

  const char *replacement =
      (alias && !(cmd->flags & DEPRECATED_CMD)) ? alias->replacement : cmd->replacement;
  if (replacement)
    printf_filtered("Use '%s'.\n\n", replacement);
  else
    printf_filtered("No alternative known.\n\n");

  // The warning flag goes from both elements so it isn't repeated; DEPRECATED_CMD remains and
  // still ranks the name last in completion.
  if (alias)
    alias->flags &= ~DEPRECATED_WARN_USER;
  cmd->flags &= ~DEPRECATED_WARN_USER;
}

// ---- Completion over lists ----

namespace {
struct completion_array {
  char **items = nullptr;
  int count = 0;
  int size = 0;
  // TEXT is where matching began and WORD is where the replacement begins, both in the same line
  // buffer. With text "foo-b" and WORD at the "b", the name "foo-bar" is stored as "bar". With
  // WORD at "info br" and TEXT at "br", "breakpoints" becomes "info breakpoints".
  void add(const char *name, const char *text, const char *word) {
    if (items == nullptr) {
      size = 10;
      items = static_cast<char **>(xmalloc(size * sizeof(char *)));
    } else if (count >= size) {
      size *= 2;
      items = static_cast<char **>(xrealloc(items, size * sizeof(char *)));
    }
    char *r;
    if (word == text)
      r = xstrdup(name);
    else if (word > text)
      r = xstrdup(name + (word - text));
    else {
      size_t lead = text - word;
      r = static_cast<char *>(xmalloc(strlen(name) + lead + 1));
      memcpy(r, word, lead);
      strcpy(r + lead, name);
    }
    items[count++] = r;
  }
  // Hands the array and its strings to the caller, ended by a null pointer, or returns null when
  // nothing matched. The resize makes room for that pointer even when the array is full.
  char **finish() {
    if (count == 0) {
      xfree(items);
      return nullptr;
    }
    items = static_cast<char **>(xrealloc(items, (count + 1) * sizeof(char *)));
    items[count] = nullptr;
    return items;
  }
};
} // namespace

char **complete_on_cmdlist(cmd_list_element *list, char *text, char *word) {
  completion_array out;
  size_t textlen = strlen(text);
  int saw_deprecated_match = 0;
  // The first pass leaves out deprecated commands. The second runs if that found nothing but
  // passed over a deprecated match, so such a name is offered when there is no other choice.
  for (int pass = 0; out.count == 0 && pass < 2; ++pass) {
    if (pass == 1 && !saw_deprecated_match)
      break;
    for (cmd_list_element *ptr = list; ptr; ptr = ptr->next)
      if (!strncmp(ptr->name, text, textlen) && !ptr->abbrev_flag &&
          (ptr->func || ptr->prefixlist)) {
        if (pass == 0 && (ptr->flags & DEPRECATED_CMD)) {
          saw_deprecated_match = 1;
          continue;
        }
        out.add(ptr->name, text, word);
      }
  }
  return out.finish();
}

char **complete_on_enum(const char *const *enumlist, char *text, char *word) {
  completion_array out;
  size_t textlen = strlen(text);
  for (int i = 0; enumlist[i]; i++)
    if (strncmp(enumlist[i], text, textlen) == 0)
      out.add(enumlist[i], text, word);
  return out.finish();
}

// ---- Help ----

// The first line of a documentation text, capitalised, in a buffer kept for
// the whole run.
static const char *doc_first_line(const char *str) {
  // The next call overwrites the buffer and may free it, so a result must be used before another
  // one is asked for.
  static char *line_buffer = nullptr;
  static size_t line_size;
  if (line_buffer == nullptr) {
    line_size = 80;
    line_buffer = static_cast<char *>(xmalloc(line_size));
  }
  const char *p = str;
  while (*p && *p != '\n' && *p != '.' && *p != ',')
    p++;
  size_t len = p - str;
  // The extra byte is for the ending null: 79 characters fit the first 80 bytes, and 80 make the
  // buffer grow to 81.
  if (len + 1 > line_size) {
    xfree(line_buffer);
    line_size = len + 1;
    line_buffer = static_cast<char *>(xmalloc(line_size));
  }
  memcpy(line_buffer, str, len);
  line_buffer[len] = '\0';
  if (islower(static_cast<unsigned char>(line_buffer[0])))
    line_buffer[0] = toupper(static_cast<unsigned char>(line_buffer[0]));
  return line_buffer;
}

void print_doc_line(ui_file *, const char *str) { ui_out_text(uiout, doc_first_line(str)); }

static void print_help_for_command(cmd_list_element *c, const char *prefix, int recurse,
                                   ui_file *stream) {
  fprintf_filtered(stream, "%s%s -- ", prefix, c->name);
  print_doc_line(stream, c->doc);
  fputs_filtered("\n", stream);
  // Calls back into help_cmd_list, which calls this for each element it selects, so the two walk
  // the command tree together. Abbreviations are not descended into, or the shared sublist would
  // be printed twice.
  if (recurse && c->prefixlist != nullptr && c->abbrev_flag == 0)
    help_cmd_list(*c->prefixlist, all_commands, c->prefixname, 1, stream);
}

void help_cmd_list(cmd_list_element *list, enum command_class theclass, const char *prefix,
                   int recurse, ui_file *stream) {
  for (cmd_list_element *c = list; c; c = c->next) {
    // all_commands selects everything, all_classes the elements without a function, and any other
    // class its runnable commands. Abbreviations are skipped in each case.
    if (c->abbrev_flag == 0 &&
        (theclass == all_commands || (theclass == all_classes && c->func == nullptr) ||
         (theclass == c->theclass && c->func != nullptr))) {
      print_help_for_command(c, prefix, recurse, stream);
    } else if (c->abbrev_flag == 0 && recurse && theclass == class_user && c->prefixlist)
      help_cmd_list(*c->prefixlist, theclass, c->prefixname, recurse, stream);
  }
}

void help_list(cmd_list_element *list, const char *cmdtype, enum command_class theclass,
               ui_file *stream) {
  size_t len = strlen(cmdtype);
  char *cmdtype1 = static_cast<char *>(alloca(len + 1));
  char *cmdtype2 = static_cast<char *>(alloca(len + 4));
  cmdtype1[0] = 0;
  cmdtype2[0] = 0;
  // The last character of CMDTYPE is its blank. "info " gives " info" for the text after "help"
  // and "info sub" for the headings, which then read "List of info subcommands:".
  if (len) {
    cmdtype1[0] = ' ';
    memcpy(cmdtype1 + 1, cmdtype, len - 1);
    cmdtype1[len] = 0;
    memcpy(cmdtype2, cmdtype, len - 1);
    strcpy(cmdtype2 + len - 1, " sub");
  }

  if (theclass == all_classes)
    fprintf_filtered(stream, "List of classes of %scommands:\n\n", cmdtype2);
  else
    fprintf_filtered(stream, "List of %scommands:\n\n", cmdtype2);

  help_cmd_list(list, theclass, cmdtype, (int)theclass >= 0, stream);

  if (theclass == all_classes) {
    fprintf_filtered(stream,
                     "\nType \"help%s\" followed by a class name for a list of commands in ",
                     cmdtype1);
    wrap_here("");
    fprintf_filtered(stream, "that class.");
    fprintf_filtered(stream, "\nType \"help all\" for the list of all commands.");
  }

  fprintf_filtered(stream, "\nType \"help%s\" followed by %scommand name ", cmdtype1, cmdtype2);
  wrap_here("");
  fputs_filtered("for ", stream);
  wrap_here("");
  fputs_filtered("full ", stream);
  wrap_here("");
  fputs_filtered("documentation.\n", stream);
  fputs_filtered("Type \"apropos word\" to search for commands related to \"word\".\n", stream);
  fputs_filtered("Command name abbreviations are allowed if unambiguous.\n", stream);
}

// Goes over cmdlist twice: first each help class followed by its commands, then the commands with
// no_class, whose heading is printed when the first of them turns up.
static void help_all(ui_file *stream) {
  int seen_unclassified = 0;
  for (cmd_list_element *c = cmdlist; c; c = c->next) {
    if (c->abbrev_flag)
      continue;
    if (c->func == nullptr) {
      fprintf_filtered(stream, "\nCommand class: %s\n\n", c->name);
      help_cmd_list(cmdlist, c->theclass, "", 1, stream);
    }
  }
  for (cmd_list_element *c = cmdlist; c; c = c->next) {
    if (c->abbrev_flag)
      continue;
    if (c->theclass == no_class) {
      if (!seen_unclassified) {
        fprintf_filtered(stream, "\nUnclassified commands\n\n");
        seen_unclassified = 1;
      }
      print_help_for_command(c, "", 1, stream);
    }
  }
}

// Without an argument the classes are listed, and "all" must match exactly to list everything.
// Other text is looked up as a command line, and an unknown or ambiguous name ends in an error.
void help_cmd(char *command, ui_file *stream) {
  if (!command) {
    help_list(cmdlist, "", all_classes, stream);
    return;
  }
  if (strcmp(command, "all") == 0) {
    help_all(stream);
    return;
  }
  // Help classes are included in this lookup, so a class name can be given as well as a command.
  cmd_list_element *c = lookup_cmd(&command, cmdlist, "", 0, 0);
  if (c == nullptr)
    return;

  fputs_filtered(c->doc, stream);
  fputs_filtered("\n", stream);

  // A runnable command without subcommands needs no more than its text. A prefix command goes on
  // to list its subcommands, and a class the commands in it.
  if (c->prefixlist == nullptr && c->func != nullptr)
    return;
  fprintf_filtered(stream, "\n");

  if (c->prefixlist)
    help_list(*c->prefixlist, c->prefixname, all_commands, stream);
  if (c->func == nullptr)
    help_list(cmdlist, "", c->theclass, stream);

  // The wording is from this command's side: hook_pre names the command that runs before it, so
  // this one runs after that hook.
  if (c->hook_pre || c->hook_post)
    fprintf_filtered(stream, "\nThis command has a hook (or hooks) defined:\n");
  if (c->hook_pre)
    fprintf_filtered(stream, "\tThis command is run after  : %s (pre hook)\n",
                     c->hook_pre->name);
  if (c->hook_post)
    fprintf_filtered(stream, "\tThis command is run before : %s (post hook)\n",
                     c->hook_post->name);
}

// Prints each match once: the documentation is tried when the name didn't match.
// print_help_for_command is told not to recurse because the walk below tests each subcommand on
// its own.
void apropos_cmd(ui_file *stream, cmd_list_element *commandlist, regex_t *regex,
                 const char *prefix) {
  for (cmd_list_element *c = commandlist; c; c = c->next) {
    int matched = c->name != nullptr && regexec(regex, c->name, 0, nullptr, 0) == 0;
    if (!matched && c->doc != nullptr)
      matched = regexec(regex, c->doc, 0, nullptr, 0) == 0;
    if (matched)
      print_help_for_command(c, prefix, 0, stream);
    if (c->prefixlist != nullptr && c->abbrev_flag == 0)
      apropos_cmd(stream, *c->prefixlist, regex, c->prefixname);
  }
}

static void do_regfree_cleanup(void *p) { regfree(static_cast<regex_t *>(p)); }

void apropos_command(char *searchstr, int) {
  if (searchstr == nullptr)
    error(_("REGEXP string is empty"));
  regex_t pattern;
  int code = regcomp(&pattern, searchstr, REG_ICASE);
  if (code != 0) {
    char errorbuffer[512];
    // The message is fetched before the pattern is released, since regerror is given the same
    // pattern.
    regerror(code, &pattern, errorbuffer, sizeof errorbuffer);
    regfree(&pattern);
    error(_("Error in regular expression:%s"), errorbuffer);
  }
  // The pattern lives in this frame, so the cleanup that releases it must have run before the
  // function returns.
  cleanup *old = make_cleanup(do_regfree_cleanup, &pattern);
  apropos_cmd(kvt_stdout, cmdlist, &pattern, "");
  do_cleanups(old);
}
