// optgen ROWS HEADER SOURCE: reads the option rows (the text of
// option-rows.txt) and writes the option table and its enumeration.  Any
// row it cannot place, a count that does not add up or unsorted texts stop
// the build.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string &why) {
  std::fprintf(stderr, "optgen: %s\n", why.c_str());
  std::exit(1);
}

struct Row {
  std::string text;
  unsigned flags = 0;
  std::string missing, warning, alias_arg, neg_alias_arg;
  std::string alias; // target text, "ignored", or empty
  std::string negation;
  int var = -1;
  int var_kind = 0;
};

const std::map<std::string, unsigned> class_bits = {
    {"Ada", 1u << 0},      {"C", 1u << 1},       {"C++", 1u << 2},       {"Fortran", 1u << 3},
    {"Java", 1u << 4},     {"LTO", 1u << 5},     {"ObjC", 1u << 6},      {"ObjC++", 1u << 7},
    {"warning", 1u << 12}, {"optimization", 1u << 13}, {"driver", 1u << 14}, {"target", 1u << 15},
    {"common", 1u << 16},  {"report", 1u << 24},
};
const std::map<char, unsigned> mark_bits = {
    {'a', 1u << 19}, {'d', 1u << 20}, {'x', 1u << 21}, {'J', 1u << 25}, {'S', 1u << 26},
    {'!', 1u << 27}, {'?', 1u << 28}, {'#', 1u << 29}, {'u', 1u << 30},
};
constexpr unsigned REJECT_NEGATIVE = 1u << 27;

std::vector<std::string> quoted_rows(const std::string &s) {
  std::vector<std::string> out;
  static const std::regex re("`([^`]*)`");
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

std::string c_string(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string enum_name(const std::string &text) {
  std::string name = "OPT_";
  for (size_t i = 1; i < text.size(); i++) {
    char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (c == '=')
      name += "_eq";
    else if (c == '+')
      name += 'x';
    else
      name += '_';
  }
  return name;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4)
    die("usage: optgen ROWS HEADER SOURCE");
  std::ifstream in(argv[1]);
  if (!in)
    die(std::string("cannot read ") + argv[1]);

  std::map<std::string, Row> rows;
  std::vector<std::string> variables;
  static const std::regex group_re(R"(^- (.*) \((\d+) rows\): (.*)\.$)");
  static const std::regex item_re("`([^`]*)`(?: \\(([^)]*)\\))?");
  static const std::regex alias_re(R"(^- (?:`([^`]*)`|ignored): (.*)\.$)");
  static const std::regex alias_item_re(R"rx(`([^`]*)`(?: \(argument "([^"]*)"(?:, negated "([^"]*)")?\))?)rx");
  static const std::regex message_re(R"rx(^\| "([^"]*)" \| (.*) \|$)rx");
  static const std::regex warning_re(R"rx("([^"]*)" for ((?:`[^`]*`(?:, |, and | and )?)+))rx");
  static const std::regex variable_re(R"(^\| (`.*`) \| (boolean|string) \|)");
  static const std::regex negation_re("^negation `([^`]*)` `([^`]*)`$");

  std::string line;
  unsigned declared = 0;
  std::vector<std::pair<std::string, std::string>> aliases; // (row, target) kept for checks
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, group_re)) {
      unsigned flags = 0;
      std::string classes = m[1];
      std::replace(classes.begin(), classes.end(), ';', ',');
      std::stringstream ss(classes);
      for (std::string tok; std::getline(ss, tok, ',');) {
        tok.erase(0, tok.find_first_not_of(' '));
        auto it = class_bits.find(tok);
        if (it == class_bits.end())
          die("unknown class " + tok);
        flags |= it->second;
      }
      unsigned n = static_cast<unsigned>(std::stoul(m[2]));
      declared += n;
      std::string body = m[3];
      unsigned seen = 0;
      for (std::sregex_iterator it(body.begin(), body.end(), item_re), end; it != end; ++it, ++seen) {
        Row r;
        r.text = (*it)[1];
        r.flags = flags;
        for (char c : std::string((*it)[2]))
          r.flags |= mark_bits.at(c);
        if (!rows.emplace(r.text, r).second)
          die("row given twice: " + r.text);
      }
      if (seen != n)
        die("group count differs: " + std::string(m[1]));
    } else if (line.rfind("- ", 0) == 0 && std::regex_match(line, m, alias_re)) {
      std::string target = m[1].matched ? std::string(m[1]) : std::string("ignored");
      std::string body = m[2];
      for (std::sregex_iterator it(body.begin(), body.end(), alias_item_re), end; it != end; ++it)
        aliases.push_back({(*it)[1], target}), rows.count((*it)[1]) ? (void)(rows[(*it)[1]].alias = target,
                                                                            rows[(*it)[1]].alias_arg = (*it)[2],
                                                                            rows[(*it)[1]].neg_alias_arg = (*it)[3])
                                                                      : die("alias of an unknown row " +
                                                                            std::string((*it)[1]));
    } else if (std::regex_match(line, m, message_re)) {
      for (const std::string &t : quoted_rows(m[2]))
        rows.count(t) ? (void)(rows[t].missing = m[1]) : die("message for an unknown row " + t);
    } else if (line.rfind("Warning messages", 0) == 0) {
      for (std::sregex_iterator it(line.begin(), line.end(), warning_re), end; it != end; ++it)
        for (const std::string &t : quoted_rows((*it)[2]))
          rows.count(t) ? (void)(rows[t].warning = (*it)[1]) : die("warning for an unknown row " + t);
    } else if (std::regex_search(line, m, variable_re)) {
      for (const std::string &t : quoted_rows(m[1])) {
        if (!rows.count(t))
          die("variable of an unknown row " + t);
        rows[t].var = static_cast<int>(variables.size());
        rows[t].var_kind = std::string(m[2]) == "string" ? 4 : 0;
        variables.push_back(t);
      }
    } else if (std::regex_match(line, m, negation_re)) {
      if (!rows.count(m[1]) || !rows.count(m[2]))
        die("negation of an unknown row");
      rows[m[1]].negation = m[2];
    }
  }
  if (declared != rows.size() || rows.empty())
    die("row count differs");

  // std::map orders by byte comparison, as the table requires.
  std::vector<Row> table;
  std::map<std::string, unsigned> index;
  for (auto &[text, r] : rows) {
    index[text] = static_cast<unsigned>(table.size());
    table.push_back(r);
  }
  const unsigned n = static_cast<unsigned>(table.size());

  std::set<std::string> names;
  std::ofstream h(argv[2]);
  h << "// Generated by optgen from libpqz/option-rows.txt; do not edit.\n"
       "#ifndef LIBPQZ_OPTIONS_H\n#define LIBPQZ_OPTIONS_H\n\nenum opt_code {\n";
  for (unsigned i = 0; i != n; i++) {
    std::string name = enum_name(table[i].text);
    if (!names.insert(name).second)
      die("two rows share the name " + name);
    h << "  " << name << " = " << i << ",\n";
  }
  h << "  N_OPTS = " << n << "\n};\n\n// Slots of the option variables the drivers read.\nenum opt_var {\n";
  for (size_t v = 0; v != variables.size(); v++)
    h << "  VAR_" << enum_name(variables[v]).substr(4) << " = " << v << ",\n";
  h << "  N_OPT_VARS = " << variables.size() << "\n};\n\n#endif\n";

  std::ofstream c(argv[3]);
  c << "// Generated by optgen from libpqz/option-rows.txt; do not edit.\n"
       "#include \"libpqz/opts.h\"\n\nconst unsigned int cl_options_count = "
    << n << ";\n\nconst cl_option cl_options[] = {\n";
  auto opt_str = [](const std::string &s) { return s.empty() ? std::string("nullptr") : c_string(s); };
  for (unsigned i = 0; i != n; i++) {
    const Row &r = table[i];
    std::string body = r.text.substr(1);
    unsigned back = n;
    for (unsigned j = i; j-- > 0;) {
      std::string prev = table[j].text.substr(1);
      if (body.compare(0, prev.size(), prev) == 0) {
        back = j;
        break;
      }
    }
    unsigned alias = r.alias.empty() ? n : r.alias == "ignored" ? n + 2 : index.at(r.alias);
    int negation = -1;
    if (!r.negation.empty())
      negation = static_cast<int>(index.at(r.negation));
    else if (r.text.size() > 1 && (r.text[1] == 'W' || r.text[1] == 'f' || r.text[1] == 'm') &&
             (r.flags & REJECT_NEGATIVE) == 0)
      negation = static_cast<int>(i);
    if (body.size() > 255)
      die("text too long: " + r.text);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", r.flags);
    c << "  {" << c_string(r.text) << ", nullptr, " << opt_str(r.missing) << ", " << opt_str(r.warning) << ", "
      << opt_str(r.alias_arg) << ", " << opt_str(r.neg_alias_arg) << ", " << alias << ", " << back << ", "
      << body.size() << ", " << negation << ", " << flags << ", " << (r.var < 0 ? 65535 : r.var) << ", "
      << (r.var_kind == 4 ? "CLVC_STRING" : "CLVC_BOOLEAN") << ", 0},\n";
  }
  c << "};\n";
  return 0;
}
