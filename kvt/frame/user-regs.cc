// User registers: the built-in list filled at start-up and, per
// architecture, a copy of it followed by the architecture's own.
#include "kvt/frame/user-regs.h"

#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"

struct user_reg {
  const char *name;
  user_reg_read_ftype *read;
  const void *baton;
  user_reg *next;
};

struct user_regs_list {
  user_reg *first;
  user_reg **last;
};

static void append_user_reg(user_regs_list *regs, const char *name, user_reg_read_ftype *read,
                            const void *baton, user_reg *reg) {
  kvt_assert(reg != NULL);
  reg->name = name;
  reg->read = read;
  reg->baton = baton;
  reg->next = nullptr;
  *regs->last = reg;
  regs->last = &reg->next;
}

static user_regs_list builtin_user_regs = {nullptr, &builtin_user_regs.first};

void user_reg_add_builtin(const char *name, user_reg_read_ftype *read, const void *baton) {
  append_user_reg(&builtin_user_regs, name, read, baton,
                  static_cast<user_reg *>(xmalloc(sizeof(user_reg))));
}

static struct kvtarch_data *user_regs_data;

static void *user_regs_init(kvtarch *arch) {
  user_regs_list *regs =
      static_cast<user_regs_list *>(kvtarch_obstack_zalloc(arch, sizeof(user_regs_list)));
  regs->last = &regs->first;
  for (user_reg *reg = builtin_user_regs.first; reg != nullptr; reg = reg->next)
    append_user_reg(regs, reg->name, reg->read, reg->baton,
                    static_cast<user_reg *>(kvtarch_obstack_zalloc(arch, sizeof(user_reg))));
  return regs;
}

void user_reg_add(kvtarch *arch, const char *name, user_reg_read_ftype *read,
                  const void *baton) {
  user_regs_list *regs = static_cast<user_regs_list *>(kvtarch_data(arch, user_regs_data));
  if (regs == nullptr) {
    // The architecture is still being built: make its list now.
    regs = static_cast<user_regs_list *>(user_regs_init(arch));
    deprecated_set_kvtarch_data(arch, user_regs_data, regs);
  }
  append_user_reg(regs, name, read, baton,
                  static_cast<user_reg *>(kvtarch_obstack_zalloc(arch, sizeof(user_reg))));
}

int user_reg_map_name_to_regnum(kvtarch *arch, const char *name, int len) {
  if (len < 0)
    len = static_cast<int>(strlen(name));
  int maxregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  for (int i = 0; i < maxregs; i++) {
    const char *regname = kvtarch_register_name(arch, i);
    if (regname != nullptr && len == static_cast<int>(strlen(regname)) &&
        strncmp(regname, name, len) == 0)
      return i;
  }
  user_regs_list *regs = static_cast<user_regs_list *>(kvtarch_data(arch, user_regs_data));
  int nr = 0;
  for (user_reg *reg = regs->first; reg != nullptr; reg = reg->next, nr++)
    if (len == static_cast<int>(strlen(reg->name)) && strncmp(reg->name, name, len) == 0)
      return maxregs + nr;
  return -1;
}

static user_reg *usernum_to_user_reg(kvtarch *arch, int usernum) {
  user_regs_list *regs = static_cast<user_regs_list *>(kvtarch_data(arch, user_regs_data));
  for (user_reg *reg = regs->first; reg != nullptr; reg = reg->next, usernum--)
    if (usernum == 0)
      return reg;
  return nullptr;
}

const char *user_reg_map_regnum_to_name(kvtarch *arch, int regnum) {
  int maxregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  if (regnum < 0)
    return nullptr;
  if (regnum < maxregs)
    return kvtarch_register_name(arch, regnum);
  user_reg *reg = usernum_to_user_reg(arch, regnum - maxregs);
  return reg != nullptr ? reg->name : nullptr;
}

value *value_of_user_reg(int regnum, frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  int maxregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  user_reg *reg = usernum_to_user_reg(arch, regnum - maxregs);
  kvt_assert(reg != NULL);
  return reg->read(frame, reg->baton);
}

void _initialize_user_regs(void) {
  user_regs_data = kvtarch_data_register_post_init(user_regs_init);
}
