// The system-call table: read once per data directory, kept for the run.
#include "kvt/tdesc/xml-syscall.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvt/defs.h"
#include "kvt/xml/xml-support.h"

namespace {

// Answers lookups of system calls by number or by name from a vector filled out of an XML file.
// The query functions call init_sysinfo first, which loads the table on first use and again once
// kvt_datadir has changed; during a load the parser calls syscall_start_syscall for each syscall
// element, which appends one record. The records own their names, and number lookups and the name
// list hand out pointers into them, so those pointers last only until the table is reloaded.
struct syscall_desc {
  int number;
  std::string name;
};

struct syscalls_info {
  std::vector<syscall_desc> syscalls;
};

std::unique_ptr<syscalls_info> sysinfo;
// Also set after a failed load or when no file is named, so the warnings are not repeated on each
// query.
bool have_initialized_sysinfo;
// The data directory the table was loaded under, or empty.
std::string *my_kvt_datadir;
const char *xml_syscall_file;

void syscall_start_syscall(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                           std::vector<kvt_xml_value> &attributes) {
  syscalls_info *info = static_cast<syscalls_info *>(user_data);
  syscall_desc desc;
  // The low 32 bits of the number are kept.
  desc.number = static_cast<int>(*static_cast<ULONGEST *>(attributes[0].value));
  desc.name = static_cast<const char *>(attributes[1].value);
  info->syscalls.push_back(std::move(desc));
}

// syscall_start_syscall reads the values by position, so number must stay first and name second,
// and both must stay mandatory.
const kvt_xml_attribute syscall_attributes[] = {
    {"number", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {"name", KVT_XML_AF_NONE, nullptr, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element syscalls_info_children[] = {
    {"syscall", syscall_attributes, nullptr, KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE,
     syscall_start_syscall, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element syselements[] = {
    {"syscalls_info", nullptr, syscalls_info_children, KVT_XML_EF_NONE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

std::unique_ptr<syscalls_info> syscall_parse_xml(const char *document) {
  auto info = std::make_unique<syscalls_info>();
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  kvt_xml_parser *parser =
      kvt_xml_create_parser_and_cleanup(_("syscalls info"), syselements, info.get());
  int status = kvt_xml_parse(parser, document);
  // Destroys the parser on success and failure alike, while the table it was given as user data
  // still exists. A failed parse then drops the whole table, including records already appended.
  do_cleanups(back_to);
  if (status != 0) {
    warning(_("Could not load XML syscalls info; ignoring"));
    return nullptr;
  }
  return info;
}

std::unique_ptr<syscalls_info> xml_init_syscalls_info(const char *filename) {
  char *full_file = xml_fetch_content_from_file(filename, kvt_datadir);
  if (full_file == nullptr)
    return nullptr;
  std::unique_ptr<char, void (*)(void *)> holder(full_file, xfree);
  return syscall_parse_xml(full_file);
}

void init_sysinfo(void) {
  const char *datadir = kvt_datadir != nullptr ? kvt_datadir : "";
  // A new data directory may hold another table.
  if (my_kvt_datadir != nullptr && *my_kvt_datadir != datadir) {
    // The flag must be cleared along with the table, or the early return below would leave queries
    // with no table for the new directory.
    have_initialized_sysinfo = false;
    delete my_kvt_datadir;
    my_kvt_datadir = nullptr;
    sysinfo.reset();
  }
  if (have_initialized_sysinfo)
    return;

  if (xml_syscall_file == nullptr) {
    warning(_("There is no XML file to open."));
    warning(_("KVT will not be able to display syscall names nor to verify if\n"
              "any provided syscall numbers are valid."));
  } else {
    sysinfo = xml_init_syscalls_info(xml_syscall_file);
    if (sysinfo == nullptr) {
      warning(_("Could not load the syscall XML file `%s/%s'."), datadir, xml_syscall_file);
      warning(_("KVT will not be able to display syscall names nor to verify if\n"
                "any provided syscall numbers are valid."));
    }
  }
  have_initialized_sysinfo = true;
  my_kvt_datadir = new std::string(datadir);
}

} // namespace

// Call this before the first query: a new name does not by itself make init_sysinfo load again.
void set_xml_syscall_file_name(const char *name) { xml_syscall_file = name; }

void get_syscall_by_number(int syscall_number, struct syscall *s) {
  init_sysinfo();
  s->number = syscall_number;
  s->name = nullptr;
  if (sysinfo == nullptr || syscall_number < 0)
    return;
  // With a number listed twice, the first entry in the table wins.
  for (const syscall_desc &desc : sysinfo->syscalls)
    if (desc.number == syscall_number) {
      s->name = desc.name.c_str();
      return;
    }
}

void get_syscall_by_name(const char *syscall_name, struct syscall *s) {
  init_sysinfo();
  s->name = syscall_name;
  s->number = -1;
  if (sysinfo == nullptr || syscall_name == nullptr)
    return;
  for (const syscall_desc &desc : sysinfo->syscalls)
    if (desc.name == syscall_name) {
      s->number = desc.number;
      return;
    }
}

const char **get_syscall_names(void) {
  init_sysinfo();
  if (sysinfo == nullptr)
    return nullptr;
  size_t count = sysinfo->syscalls.size();
  // One slot more than the names, for the terminating null; an empty table thus gives an array
  // holding just that null, while a missing table gives a null array.
  const char **names = static_cast<const char **>(xmalloc((count + 1) * sizeof(const char *)));
  for (size_t i = 0; i < count; i++)
    names[i] = sysinfo->syscalls[i].name.c_str();
  names[count] = nullptr;
  return names;
}
