// The shell for the description tests: a fake target layer serving named
// documents as its description features (and OS data), and a summary of a
// description record as text.
#ifndef TESTS_UNIT_TDESC_TDESC_TEST_SHELL_H
#define TESTS_UNIT_TDESC_TDESC_TEST_SHELL_H

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "kvt/target/target.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/tdesc/tdesc-internal.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace tdesc_test {

// Annex -> text of the description-features object; "" for the OS data.
inline std::map<std::string, std::string> documents;
inline std::string osdata_text;
inline bool serve_osdata;
inline const target_desc *own_description;

inline LONGEST fake_xfer(target_ops *, enum target_object object, const char *annex,
                         kvt_byte *readbuf, const kvt_byte *, ULONGEST offset, LONGEST len) {
  const std::string *text = nullptr;
  if (object == TARGET_OBJECT_AVAILABLE_FEATURES && annex != nullptr) {
    auto it = documents.find(annex);
    if (it != documents.end())
      text = &it->second;
  } else if (object == TARGET_OBJECT_OSDATA && serve_osdata) {
    text = &osdata_text;
  }
  if (text == nullptr || readbuf == nullptr)
    return -1;
  if (offset >= text->size())
    return 0;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(text->size() - offset));
  memcpy(readbuf, text->data() + offset, static_cast<size_t>(n));
  return n;
}
inline const target_desc *fake_read_description(target_ops *) { return own_description; }
inline int fake_no(target_ops *) { return 0; }
inline void fake_close(int) {}

inline target_ops &fake_target() {
  static target_ops ops = [] {
    target_ops t{};
    t.to_shortname = t.to_longname = t.to_doc = "fake";
    t.to_stratum = process_stratum;
    t.to_xfer_partial = fake_xfer;
    t.to_read_description = fake_read_description;
    t.to_has_all_memory = t.to_has_memory = t.to_has_stack = fake_no;
    t.to_has_registers = t.to_has_execution = fake_no;
    t.to_close = fake_close;
    t.to_magic = OPS_MAGIC;
    return t;
  }();
  return ops;
}

inline std::string type_ref(const tdesc_type *t) { return t != nullptr ? t->name : "?"; }

// One line per feature, type and register.
inline std::string summary(const target_desc *d) {
  if (d == nullptr)
    return "null";
  std::string s;
  if (d->arch != nullptr)
    s += std::string("arch ") + d->arch->printable_name + "\n";
  if (d->osabi != KVT_OSABI_UNKNOWN)
    s += "osabi " + std::to_string(d->osabi) + "\n";
  for (const oxl_arch_info *a : d->compatible)
    s += std::string("compatible ") + a->printable_name + "\n";
  for (const auto &f : d->features) {
    s += "feature " + f->name + "\n";
    for (const auto &t : f->types) {
      s += " type " + t->name;
      switch (t->kind) {
      case TDESC_TYPE_VECTOR:
        s += " vector " + type_ref(t->element_type) + " x" + std::to_string(t->count);
        break;
      case TDESC_TYPE_STRUCT:
      case TDESC_TYPE_UNION:
        s += t->kind == TDESC_TYPE_STRUCT ? " struct" : " union";
        if (t->size != 0)
          s += " size " + std::to_string(t->size);
        for (const tdesc_type_field &fl : t->fields)
          s += " " + fl.name +
               (fl.type != nullptr ? ":" + fl.type->name
                                   : ":" + std::to_string(fl.start) + "-" + std::to_string(fl.end));
        break;
      case TDESC_TYPE_FLAGS:
        s += " flags size " + std::to_string(t->size);
        for (const tdesc_type_flag &fl : t->flags)
          s += " " + fl.name + "@" + std::to_string(fl.start);
        break;
      default:
        break;
      }
      s += "\n";
    }
    for (const auto &r : f->registers)
      s += " reg " + r->name + " #" + std::to_string(r->target_regnum) + " " +
           std::to_string(r->bitsize) + " " + r->type + (r->save_restore ? "" : " nosave") +
           (r->group.empty() ? "" : " group " + r->group) + "\n";
  }
  return s;
}

class TdescShell : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    documents.clear();
    osdata_text.clear();
    serve_osdata = false;
    own_description = nullptr;
  }
  void TearDown() override {
    run("unset tdesc filename");
    error_of([] { pop_all_targets(0); });
    error_of([] { target_clear_description(); });
    take(kvt_stderr);
  }
  // What was warned; every warning starts on a fresh line of its own
  // stream, so the line breaks before them are dropped.
  static std::string warnings() {
    std::string s = take(kvt_stderr);
    for (size_t at = 0; (at = s.find("\nwarning: ", at)) != std::string::npos;) {
      if (at == 0 || s[at - 1] == '\n')
        s.erase(at, 1);
      else
        at++;
    }
    return s;
  }
  // The description "target.xml" of the fake target and the warnings.
  static std::string read(const std::string &text, const target_desc **out = nullptr) {
    documents["target.xml"] = text;
    const target_desc *d = nullptr;
    std::string err = error_of([&] { d = target_read_description_xml(&fake_target()); });
    if (out != nullptr)
      *out = d;
    std::string warned = warnings();
    return d != nullptr ? summary(d) + warned + err : warned + err;
  }
};

} // namespace tdesc_test

#endif
