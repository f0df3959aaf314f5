// Parsing one machine-interface input line.
#include "kvt/mi/mi-parse.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/ui-file.h"

namespace {

// The cast matters where char is signed: isspace is undefined for negative values other than EOF,
// and a byte from 0x80 up would be one.
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Stops at the terminator too, since a zero byte is not a space, so the result may point at an
// empty string.
const char *skip_spaces(const char *p) {
  while (is_space(*p))
    p++;
  return p;
}

// Writes an error record that the parser answers by itself.
void parser_error_record(const std::string &token, const std::string &msg) {
  // TOKEN may be empty, and the record then starts at "^error". It goes straight to the record
  // stream, not through the output builder, so nothing half built there is touched.
  std::string rec = token;
  rec += "^error,msg=";
  rec += mi_quoted(msg);
  rec += '\n';
  ui_file_write(raw_stdout, rec.data(), static_cast<long>(rec.size()));
}

// Reads the decimal number of an option; the cursor stops at the first
// character that is not part of it.
long read_number(const char **p) {
  char *end;
  // With no digits strtol gives 0 and leaves the cursor in place: "--thread abc" reads 0 with the
  // cursor on "a", which the caller's check for a blank or the end then rejects.
  long v = strtol(*p, &end, 10);
  *p = end;
  return v;
}

// Numbers beyond an int name no thread or frame either; they must not
// wrap round to a valid one.
int clamp_int(long v) {
  if (v > 0x7fffffffL)
    return 0x7fffffff;
  if (v < -0x7fffffffL - 1)
    return -0x7fffffff - 1;
  return static_cast<int>(v);
}

} // namespace

int mi_atoi(const char *text) { return clamp_int(strtol(text, nullptr, 10)); }

int mi_parse_escape(const char **string_ptr) {
  // Read as unsigned, so a high byte comes back positive and cannot be mistaken for the 0 and -2
  // results.
  int c = static_cast<unsigned char>(*(*string_ptr)++);
  switch (c) {
  case '\0':
    (*string_ptr)--;
    return 0;
  case '\n':
    return -2;
  // One to three octal digits: "101" goes 1, 8, 65, and a fourth digit is left as ordinary text.
  case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
    int i = c - '0';
    for (int count = 0; count < 2; count++) {
      c = static_cast<unsigned char>(**string_ptr);
      if (c < '0' || c > '7')
        break;
      (*string_ptr)++;
      i = i * 8 + (c - '0');
    }
    return i;
  }
  case 'a': return '\a';
  case 'b': return '\b';
  case 'f': return '\f';
  case 'n': return '\n';
  case 'r': return '\r';
  case 't': return '\t';
  case 'v': return '\v';
  default:
    return c;
  }
}

void mi_free_argv(char **argv) {
  if (argv == nullptr)
    return;
  for (char **p = argv; *p != nullptr; p++)
    xfree(*p);
  xfree(argv);
}

bool mi_split_args(const char *chp, char ***argv_out, int *argc_out) {
  std::vector<char *> args;
  // Frees the arguments gathered so far and leaves the caller's outputs unset. The quoted checks
  // all run before the current argument is allocated, so ARGS holds everything there is to free.
  auto fail = [&] {
    for (char *a : args)
      xfree(a);
    return false;
  };
  while (true) {
    chp = skip_spaces(chp);
    if (*chp == '\0')
      break;
    char *arg;
    if (*chp == '"') {
      // The first pass measures the argument and checks its escapes.
      const char *start = ++chp;
      size_t len = 0;
      while (*chp != '"') {
        if (*chp == '\0')
          return fail();
        if (*chp == '\\') {
          chp++;
          // Besides the end of the text and an escaped newline this refuses "\000": a zero byte
          // would cut the C string short.
          if (mi_parse_escape(&chp) <= 0)
            return fail();
        } else
          chp++;
        // Counts decoded bytes, not source ones: a\tb is four characters in the line but has
        // length 3.
        len++;
      }
      chp++;
      // A closing quote must end the argument: "a"b is refused, not joined into ab.
      if (*chp != '\0' && !is_space(*chp))
        return fail();
      arg = static_cast<char *>(xmalloc(len + 1));
      const char *q = start;
      // Needs no checks of its own: the first pass walked the same bytes with the same escape
      // rules, so Q stops just at the closing quote.
      for (size_t i = 0; i < len; i++) {
        if (*q == '\\') {
          q++;
          arg[i] = static_cast<char>(mi_parse_escape(&q));
        } else
          arg[i] = *q++;
      }
      arg[len] = '\0';
    } else {
      // Quotes and backslashes inside an unquoted word are ordinary characters: a"b stays as it
      // is.
      const char *start = chp;
      while (*chp != '\0' && !is_space(*chp))
        chp++;
      arg = static_cast<char *>(xmalloc(chp - start + 1));
      memcpy(arg, start, chp - start);
      arg[chp - start] = '\0';
    }
    args.push_back(arg);
  }
  // The extra slot holds the null that mi_free_argv stops at. Blank text still succeeds, giving an
  // argc of 0 and a vector with just that null.
  char **argv = static_cast<char **>(xmalloc((args.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < args.size(); i++)
    argv[i] = args[i];
  argv[args.size()] = nullptr;
  *argv_out = argv;
  *argc_out = static_cast<int>(args.size());
  return true;
}

void mi_parse_free(mi_parsed_command *parse) {
  if (parse == nullptr)
    return;
  xfree(parse->command);
  xfree(parse->args);
  mi_free_argv(parse->argv);
  delete parse;
}

mi_parsed_command *mi_parse(const char *cmd, std::string *token_out) {
  auto *parse = new mi_parsed_command;
  // Anything thrown below frees the record first.
  struct guard {
    // Set to null just before a successful return, which hands the record to the caller; on the
    // other ways out the destructor frees it.
    mi_parsed_command *p;
    ~guard() { mi_parse_free(p); }
  } g{parse};

  const char *chp = skip_spaces(cmd);
  const char *tok = chp;
  while (*chp >= '0' && *chp <= '9')
    chp++;
  parse->token.assign(tok, chp - tok);
  if (token_out != nullptr)
    *token_out = parse->token;

  // Without a dash the rest is a CLI line: "12 print x" gives token "12" and command "print x",
  // with cmd, args and argv left null.
  if (*chp != '-') {
    chp = skip_spaces(chp);
    parse->command = xstrdup(chp);
    parse->op = CLI_COMMAND;
    g.p = nullptr;
    return parse;
  }

  chp++;
  const char *name = chp;
  while (*chp != '\0' && !is_space(*chp))
    chp++;
  parse->command = static_cast<char *>(xmalloc(chp - name + 1));
  memcpy(parse->command, name, chp - name);
  parse->command[chp - name] = '\0';

  parse->cmd = mi_lookup(parse->command);
  // A row whose command has not joined the debugger yet answers as an
  // unknown one, so a front end falls back as it would for an older
  // debugger.
  if (parse->cmd == nullptr ||
      (parse->cmd->cli.cmd == nullptr && parse->cmd->argv_func == nullptr)) {
    parser_error_record(parse->token, std::string("Undefined MI command: ") + parse->command);
    return nullptr;
  }

  chp = skip_spaces(chp);
  while (true) {
    const char *pass_start = chp;
    if (strncmp(chp, "--all ", 6) == 0) {
      parse->all = 1;
      chp += 6;
    }
    // The test above needs a blank after the option; this one takes "--all" as the last thing on
    // the line.
    if (strcmp(chp, "--all") == 0) {
      parse->all = 1;
      chp += strlen(chp);
    }
    if (strncmp(chp, "--thread-group ", 15) == 0) {
      if (parse->thread_group != -1)
        error(_("Duplicate '--thread-group' option"));
      chp += 15;
      if (*chp != 'i')
        error(_("Invalid thread group id"));
      chp += 1;
      parse->thread_group = clamp_int(read_number(&chp));
    }
    // The blank in the compared text keeps "--thread-group" from matching here. A pass that finds
    // neither "--thread" nor "--frame" ends the loop, so "--thread 3 --frame 0 x" takes three
    // passes and leaves "x".
    if (strncmp(chp, "--thread ", 9) == 0) {
      if (parse->thread != -1)
        error(_("Duplicate '--thread' option"));
      chp += 9;
      parse->thread = clamp_int(read_number(&chp));
    } else if (strncmp(chp, "--frame ", 8) == 0) {
      if (parse->frame != -1)
        error(_("Duplicate '--frame' option"));
      chp += 8;
      parse->frame = clamp_int(read_number(&chp));
    } else
      break;
    if (*chp != '\0' && !is_space(*chp))
      error(_("Invalid value for the '%s' option"),
            pass_start[0] != '\0' && pass_start[1] != '\0' && pass_start[2] == 't' ? "--thread"
                                                                                   : "--frame");
    chp = skip_spaces(chp);
  }

  if (parse->cmd->argv_func != nullptr) {
    if (!mi_split_args(chp, &parse->argv, &parse->argc)) {
      // The splitter moved its own copy of the cursor, so CHP still shows the whole argument text
      // for the message.
      parser_error_record(parse->token, std::string("Problem parsing arguments: ") +
                                            parse->command + " " + chp);
      return nullptr;
    }
  }
  if (parse->cmd->cli.cmd != nullptr)
    parse->args = xstrdup(chp);

  parse->op = MI_COMMAND;
  g.p = nullptr;
  return parse;
}
