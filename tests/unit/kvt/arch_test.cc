// Unit tests of the architecture record (verification, marker accessors,
// the dump, accessor traces), per-architecture data and the registry of
// families with its selection.
#include "tests/unit/kvt/arch_test_shell.h"

#include <sstream>

#include "libmerrow/floatformat.h"

namespace arch_test {
namespace {

// A trailing newline adds no empty last element, because getline yields nothing after it: "a\nb\n"
// gives two lines. The line counts and the lines.back() check of the dump test depend on that.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// ---- Verification ----

TEST_F(ArchTest, VerificationFillsTheDefaultsOfAMinimalRecord) {
  kvtarch *arch = fresh_record();
  // An empty string means that verification raised no internal problem. It has to run before the
  // reads below, since on an unverified record the address size and char sign accessors stop with
  // an assertion.
  EXPECT_EQ(internal_problem_of([&] { verify_kvtarch(arch); }), "");
  EXPECT_EQ(kvtarch_addr_bit(arch), 32);
  EXPECT_EQ(kvtarch_dwarf2_addr_size(arch), 4);
  EXPECT_EQ(kvtarch_char_signed(arch), 1);
  EXPECT_EQ(kvtarch_float_format(arch), floatformats_ieee_single);
  EXPECT_EQ(kvtarch_double_format(arch), floatformats_ieee_double);
  EXPECT_EQ(kvtarch_long_double_format(arch), floatformats_ieee_double);
  EXPECT_EQ(kvtarch_half_format(arch), floatformats_ieee_half);
  EXPECT_EQ(kvtarch_bits_big_endian(arch), 0);
  // This second record is read without being verified, so the bit order does not wait for
  // verification: it already follows the byte order the record was made with.
  EXPECT_EQ(kvtarch_bits_big_endian(fresh_record(OXL_ENDIAN_BIG)), 1);
}

TEST_F(ArchTest, VerificationComplaintsComeInTableOrder) {
  struct Case {
    const char *what;
    std::function<void(kvtarch *)> change;
    // What is expected after the fixed heading of the message, one "\n\tname" per bad field;
    // nullptr means that verification must pass.
    const char *complaints;
  } cases[] = {
      {"no num_regs and print_insn",
       [](kvtarch *a) {
         // -1 is the marker of an unset register count, as 0 is for the sizes, so this takes back
         // a value the fresh record already had.
         set_kvtarch_num_regs(a, -1);
         set_kvtarch_print_insn(a, nullptr);
       },
       "\n\tnum_regs\n\tprint_insn"},
      {"every required field",
       [](kvtarch *a) {
         set_kvtarch_num_regs(a, -1);
         set_kvtarch_register_name(a, nullptr);
         set_kvtarch_skip_prologue(a, nullptr);
         set_kvtarch_inner_than(a, nullptr);
         set_kvtarch_breakpoint_from_pc(a, nullptr);
         set_kvtarch_print_insn(a, nullptr);
       },
       "\n\tnum_regs\n\tregister_name\n\tskip_prologue\n\tinner_than\n\tbreakpoint_from_pc"
       "\n\tprint_insn"},
      {"copy without its pair",
       [](kvtarch *a) {
         // Copy alone brings two complaints, the missing free function and the missing location.
         // Together with the next two cases this pins the rule: copy and free must be both set or
         // both unset, and copy also needs a location.
         set_kvtarch_displaced_step_copy_insn(
             a, [](kvtarch *, CORE_ADDR, CORE_ADDR, regcache *) -> displaced_step_closure * {
               return nullptr;
             });
       },
       "\n\tdisplaced_step_free_closure\n\tdisplaced_step_location"},
      {"free without copy",
       [](kvtarch *a) {
         // The complaint names the free function although that is the one field set here, because
         // the message reports the broken pair under that name. No location is asked for while
         // copy is unset.
         set_kvtarch_displaced_step_free_closure(a, [](kvtarch *, displaced_step_closure *) {});
       },
       "\n\tdisplaced_step_free_closure"},
      {"all three displaced-step fields",
       [](kvtarch *a) {
         set_kvtarch_displaced_step_copy_insn(
             a, [](kvtarch *, CORE_ADDR, CORE_ADDR, regcache *) -> displaced_step_closure * {
               return nullptr;
             });
         set_kvtarch_displaced_step_free_closure(a, [](kvtarch *, displaced_step_closure *) {});
         set_kvtarch_displaced_step_location(a, [](kvtarch *) -> CORE_ADDR { return 0; });
       },
       nullptr},
  };
  for (const Case &c : cases) {
    // Each case changes a record of its own, so a field cleared for one case cannot add complaints
    // to the next.
    kvtarch *arch = fresh_record();
    c.change(arch);
    // The whole message is compared, so an extra complaint or a different order fails too. For
    // "free without copy" the result is the heading followed by "\n\tdisplaced_step_free_closure".
    std::string expected =
        c.complaints ? std::string("verify_kvtarch: the following are invalid ...") + c.complaints
                     : "";
    EXPECT_EQ(internal_problem_of([&] { verify_kvtarch(arch); }), expected) << c.what;
  }
  // This key is never filled in, so the record is made with neither byte order nor architecture.
  // Setting the required fields first leaves just those two header complaints in the message.
  kvtarch_info info;
  kvtarch_info_init(&info);
  kvtarch *unknown = kvtarch_alloc(&info, nullptr);
  made.push_back(unknown);
  set_required(unknown);
  EXPECT_EQ(internal_problem_of([&] { verify_kvtarch(unknown); }),
            "verify_kvtarch: the following are invalid ...\n\tbyte-order\n\toxl_arch_info");
}

// ---- Accessors ----

TEST_F(ArchTest, MarkerAndUnsetOperationAccessorsStopWithTheirAssertion) {
  // Left unverified on purpose: verification would give addr_bit, dwarf2_addr_size and char_signed
  // their defaults, and those three accessors would then return instead of stopping.
  kvtarch *arch = fresh_record();
  struct Case {
    std::function<void()> call;
    // The text quotes the asserted expression, so it shows which marker stands for "unset" in a
    // field: 0 for sizes, -1 for char_signed, NULL for operations.
    const char *message;
  } cases[] = {
      {[&] { kvtarch_max_insn_length(arch); },
       "kvtarch_max_insn_length: Assertion `kvtarch->max_insn_length != 0' failed."},
      {[&] { kvtarch_gcore_oxl_target(arch); },
       "kvtarch_gcore_oxl_target: Assertion `kvtarch->gcore_oxl_target != 0' failed."},
      {[&] { kvtarch_addr_bit(arch); }, "kvtarch_addr_bit: Assertion `kvtarch->addr_bit != 0' failed."},
      {[&] { kvtarch_dwarf2_addr_size(arch); },
       "kvtarch_dwarf2_addr_size: Assertion `kvtarch->dwarf2_addr_size != 0' failed."},
      {[&] { kvtarch_char_signed(arch); },
       "kvtarch_char_signed: Assertion `kvtarch->char_signed != -1' failed."},
      {[&] { kvtarch_register_type(arch, 0); },
       "kvtarch_register_type: Assertion `kvtarch->register_type != NULL' failed."},
      {[&] { kvtarch_num_regs(nullptr); }, "kvtarch_num_regs: Assertion `kvtarch != NULL' failed."},
      {[&] { kvtarch_register_type_p(nullptr); },
       "kvtarch_register_type_p: Assertion `kvtarch != NULL' failed."},
      {[&] { kvtarch_byte_order(nullptr); }, "kvtarch_byte_order: Assertion `kvtarch != NULL' failed."},
  };
  // On the same unset fields the predicates answer 0 instead of stopping. They still insist on a
  // record, as the register_type_p case with nullptr shows.
  EXPECT_EQ(kvtarch_max_insn_length_p(arch), 0);
  EXPECT_EQ(kvtarch_gcore_oxl_target_p(arch), 0);
  EXPECT_EQ(kvtarch_register_type_p(arch), 0);
  for (const Case &c : cases)
    EXPECT_EQ(internal_problem_of(c.call), c.message);
  // The required fields are not set on this record, so its register count still holds the -1
  // marker that the allocation gave it.
  kvtarch_info empty{};
  kvtarch *unset = kvtarch_alloc(&empty, nullptr);
  made.push_back(unset);
  EXPECT_EQ(internal_problem_of([&] { kvtarch_num_regs(unset); }),
            "kvtarch_num_regs: Assertion `kvtarch->num_regs != -1' failed.");
  // Any value other than the marker counts as set, so after this the predicate turns to 1 and the
  // accessor returns the 4.
  set_kvtarch_max_insn_length(arch, 4);
  EXPECT_EQ(kvtarch_max_insn_length_p(arch), 1);
  EXPECT_EQ(kvtarch_max_insn_length(arch), 4u);
}

TEST_F(ArchTest, AccessorsTraceAtLevelTwoOnly) {
  kvtarch *arch = fresh_record();
  verify_kvtarch(arch);
  for (int level : {0, 1, 2}) {
    // The level is raised just around the five calls and dropped before the log is read, so
    // nothing else can add trace lines to the text compared.
    kvtarch_debug = level;
    kvtarch_num_regs(arch);
    kvtarch_skip_prologue(arch, 0x8000);
    kvtarch_byte_order(arch);
    kvtarch_tdep(arch);
    kvtarch_register_type_p(arch); // predicates never trace
    kvtarch_debug = 0;
    // The comparison is exact: at level 2 four of the five calls leave a line, in call order, and
    // a line from the predicate would make it fail.
    EXPECT_EQ(take(kvt_stdlog), level < 2 ? ""
                                          : "kvtarch_num_regs called\nkvtarch_skip_prologue called\n"
                                            "kvtarch_byte_order called\nkvtarch_tdep called\n")
        << "level " << level;
  }
}

TEST_F(ArchTest, OperationAccessorsPassTheRecordToMethodsOnly) {
  kvtarch *arch = fresh_record();
  // Static so that the lambda can store into it without a capture; a lambda with captures could
  // not be turned into a plain function pointer.
  static kvtarch *seen;
  set_kvtarch_addr_bits_remove(arch, [](kvtarch *a, CORE_ADDR addr) -> CORE_ADDR {
    seen = a;
    return addr & ~CORE_ADDR(1);
  });
  // Clearing the lowest bit turns 0x8001 into 0x8000, which shows that the result of the installed
  // function comes back through the accessor.
  EXPECT_EQ(kvtarch_addr_bits_remove(arch, 0x8001), 0x8000u);
  EXPECT_EQ(seen, arch);
  // The two addresses must arrive in the order given: (1, 2) yields 1 and the swapped pair yields
  // 0.
  EXPECT_EQ(kvtarch_inner_than(arch, 1, 2), 1);
  EXPECT_EQ(kvtarch_inner_than(arch, 2, 1), 0);
}

// ---- Dump ----

TEST_F(ArchTest, DumpHasEveryFieldInItsOrderThenTheFamilyDump) {
  // The order of the field lines, header fields among them.
  static const char order[] =
      "addr_bit addr_bits_remove address_class_name_to_type_flags address_class_type_flags "
      "address_class_type_flags_to_name address_to_pointer adjust_breakpoint_address "
      "auto_charset auto_wide_charset believe_pcc_promotion oxl_arch_info bits_big_endian "
      "breakpoint_from_pc byte_order byte_order_for_code call_dummy_location "
      "cannot_fetch_register cannot_step_breakpoint cannot_store_register char_signed "
      "coff_make_msymbol_special convert_from_func_ptr_addr convert_register_p core_pid_to_str "
      "core_read_description core_regset_sections core_xfer_shared_libraries "
      "decr_pc_after_break deprecated_fp_regnum deprecated_function_start_offset "
      "displaced_step_copy_insn displaced_step_fixup displaced_step_free_closure "
      "displaced_step_hw_singlestep displaced_step_location double_bit double_format dummy_id "
      "dwarf2_addr_size dwarf2_reg_to_regnum ecoff_reg_to_regnum elf_make_msymbol_special "
      "fast_tracepoint_valid_at fetch_pointer_argument fetch_tls_load_module_address float_bit "
      "float_format fp0_regnum frame_align frame_args_skip frame_num_args frame_red_zone_size "
      "gcore_oxl_target get_longjmp_target get_siginfo_type get_syscall_number half_bit "
      "half_format has_dos_based_file_system has_global_breakpoints has_global_solist "
      "has_shared_address_space have_nonsteppable_watchpoint in_function_epilogue_p "
      "in_solib_return_trampoline inner_than int_bit integer_to_address long_bit "
      "long_double_bit long_double_format long_long_bit max_insn_length "
      "memory_insert_breakpoint memory_remove_breakpoint num_pseudo_regs num_regs osabi "
      "overlay_update pc_regnum pointer_to_address print_float_info print_insn "
      "print_registers_info print_vector_info process_record process_record_signal ps_regnum "
      "pseudo_register_read pseudo_register_write ptr_bit push_dummy_call push_dummy_code "
      "read_pc record_special_symbol register_name register_reggroup_p register_sim_regno "
      "register_to_value register_type regset_from_core_section relocate_instruction "
      "remote_breakpoint_from_pc remote_register_number return_value sdb_reg_to_regnum "
      "short_bit single_step_through_delay skip_main_prologue skip_permanent_breakpoint "
      "skip_prologue skip_solib_resolver skip_trampoline_code smash_text_address "
      "software_single_step sofun_address_maybe_missing solib_symbols_extension sp_regnum "
      "stab_reg_to_regnum stabs_argument_has_addr static_transform_name target_desc "
      "target_signal_from_host target_signal_to_host unwind_pc unwind_sp value_from_register "
      "value_to_register vbit_in_delta virtual_frame_pointer vtable_function_descriptors "
      "write_pc";
  kvtarch *arch = fresh_record();
  verify_kvtarch(arch);
  ui_file *file = mem_fileopen();
  kvtarch_dump(arch, file);
  // The text has to be taken before the file is deleted on the next line.
  std::vector<std::string> lines = lines_of(take(file));
  ui_file_delete(file);
  // One heading, 132 field lines and 43 predicate lines make 176. A new field needs its name in
  // the list above and raises this count by one, or by two if it has a predicate, in which case
  // the predicate count changes as well.
  ASSERT_EQ(lines.size(), 176u);
  EXPECT_EQ(lines[0], "kvtarch_dump: KVT_NM_FILE = <not-defined>");
  std::istringstream names(order);
  size_t i = 1;
  int predicates = 0;
  for (std::string name; names >> name; i++) {
    ASSERT_LT(i, lines.size());
    std::string pred = "kvtarch_dump: kvtarch_" + name + "_p() = ";
    // A predicate line, where a field has one, stands directly before the field line. For read_pc
    // the dump holds "kvtarch_read_pc_p() = 0" and then "read_pc = <0x0>", so the index steps on
    // once here and once more in the loop head.
    if (lines[i].compare(0, pred.size(), pred) == 0) {
      predicates++;
      i++;
    }
    // The " = " at the end belongs to the prefix: without it the line of byte_order_for_code would
    // also pass for byte_order.
    std::string field = "kvtarch_dump: " + name + " = ";
    EXPECT_EQ(lines[i].compare(0, field.size(), field), 0) << lines[i] << " for " << name;
  }
  // Catches lines left over after the last name, which the loop itself would not notice.
  EXPECT_EQ(i, lines.size());
  EXPECT_EQ(predicates, 43);
  // Whole lines are compared here, since the loop above checked names but no values. The samples
  // cover numbers, names, a null string, an unset operation and unset pointers.
  for (const char *line :
       {"kvtarch_dump: addr_bit = 32", "kvtarch_dump: oxl_arch_info = arm",
        "kvtarch_dump: byte_order = 1", "kvtarch_dump: double_format = floatformat_ieee_double_big",
        "kvtarch_dump: gcore_oxl_target = (null)", "kvtarch_dump: kvtarch_read_pc_p() = 0",
        "kvtarch_dump: read_pc = <0x0>", "kvtarch_dump: decr_pc_after_break = 0x0",
        "kvtarch_dump: target_desc = 0x0", "kvtarch_dump: num_regs = 7"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // A selected record carries its family's dump, printed last.
  file = mem_fileopen();
  kvtarch_dump(target_kvtarch, file);
  lines = lines_of(take(file));
  ui_file_delete(file);
  // One line more than the plain record gave, which is the line of the family.
  ASSERT_EQ(lines.size(), 177u);
  EXPECT_EQ(lines.back(), "test family");
}

// ---- Per-architecture data ----

TEST_F(ArchTest, DataIsBuiltOncePerRecordAndGuardsAgainstRecursion) {
  // The constructors below have no captures, so they count in statics. The addresses of the
  // counters double as the data returned, which makes each result non-null and easy to tell apart.
  static int pre_builds, post_builds;
  // The first four keys must be registered before the record is made, because a record has slots
  // just for the keys known at that time.
  static struct kvtarch_data *pre = kvtarch_data_register_pre_init([](objalloc *) -> void * {
    pre_builds++;
    return &pre_builds;
  });
  static struct kvtarch_data *post = kvtarch_data_register_post_init([](kvtarch *) -> void * {
    post_builds++;
    return &post_builds;
  });
  // The constructor asks for its own data while it is being built. The key is assigned by the time
  // the constructor runs, as that happens on the first request and not at registration.
  static struct kvtarch_data *recursive = kvtarch_data_register_post_init(
      [](kvtarch *a) -> void * { return kvtarch_data(a, recursive); });
  static struct kvtarch_data *late = kvtarch_data_register_post_init(no_data);

  // During the family initialiser: pre-init data is built, post-init data
  // is not yet and its slot stays empty.
  void *pre_during = nullptr, *post_during = &post_builds;
  // The hook writes to locals through references, so it is cleared as soon as the record has been
  // made. post_during starts out non-null, so the nullptr expected later proves that the hook ran
  // and asked.
  on_new_record = [&](kvtarch *a) {
    pre_during = kvtarch_data(a, pre);
    post_during = kvtarch_data(a, post);
  };
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.byte_order = OXL_ENDIAN_BIG;
  // A machine no other test asks for, so that the record is made here
  // whatever ran before.
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, oxl_mach_arm_ep9312);
  ASSERT_NE(info.oxl_arch_info, nullptr);
  kvtarch *arch = kvtarch_find_by_info(info);
  on_new_record = nullptr;
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(pre_during, &pre_builds);
  EXPECT_EQ(post_during, nullptr);
  // Still zero after the record is complete: post-init data is built by the first request for it,
  // not at the end of the initialiser.
  EXPECT_EQ(post_builds, 0);

  // The first request builds the data and the second finds the slot filled, which is why the
  // counter stands at 1 afterwards. The pre-init data was already built inside the hook and is
  // merely returned again.
  EXPECT_EQ(kvtarch_data(arch, post), &post_builds);
  EXPECT_EQ(kvtarch_data(arch, post), &post_builds);
  EXPECT_EQ(kvtarch_data(arch, pre), &pre_builds);
  EXPECT_EQ(pre_builds, 1);
  EXPECT_EQ(post_builds, 1);

  // The nested request comes while the key is marked as being built, so it stops at the init_p
  // assertion instead of recursing without end.
  EXPECT_EQ(internal_problem_of([&] { kvtarch_data(arch, recursive); }),
            "kvtarch_data: Assertion `data->init_p' failed.");
  // The slot was filled by the requests above, and a filled slot may not be overwritten. The
  // address of info is just some non-null pointer.
  EXPECT_EQ(internal_problem_of([&] { deprecated_set_kvtarch_data(arch, post, &info); }),
            "deprecated_set_kvtarch_data: Assertion `kvtarch->data[data->index] == NULL' failed.");
  // Nobody has asked this new record for the data of the key, so the refusal comes from the kind
  // of key: data with a pre-init constructor cannot be set by hand.
  kvtarch *other = fresh_record();
  EXPECT_EQ(internal_problem_of([&] { deprecated_set_kvtarch_data(other, pre, &info); }),
            "deprecated_set_kvtarch_data: Assertion `data->pre_init == NULL' failed.");
  // A key registered after the record has no slot in it.
  static struct kvtarch_data *after = kvtarch_data_register_post_init(no_data);
  // The bound is the number of slots the record was made with, not the number of keys registered
  // by now.
  EXPECT_EQ(internal_problem_of([&] { kvtarch_data(arch, after); }),
            "kvtarch_data: Assertion `data->index < kvtarch->nr_data' failed.");
  // A constructor that gives nothing is a fault of the constructor.
  EXPECT_EQ(internal_problem_of([&] { kvtarch_data(arch, late); }),
            "kvtarch_data: Assertion `kvtarch->data[data->index] != NULL' failed.");
}

// ---- Registry and selection ----

kvtarch_info key(int byte_order, kvt_osabi osabi = KVT_OSABI_UNKNOWN) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.byte_order = byte_order;
  // Replaces whatever the init call left there. A test that wants the fill step to choose the OS
  // ABI has to pass KVT_OSABI_UNINITIALIZED instead.
  info.osabi = osabi;
  return info;
}

TEST_F(ArchTest, EqualKeysReuseTheirRecordMostRecentFirst) {
  kvtarch *little = kvtarch_find_by_info(key(OXL_ENDIAN_LITTLE));
  kvtarch *big = kvtarch_find_by_info(key(OXL_ENDIAN_BIG));
  ASSERT_NE(little, nullptr);
  ASSERT_NE(big, little);
  EXPECT_EQ(kvtarch_byte_order(big), OXL_ENDIAN_BIG);
  // lists_seen[0] is the list the family was given on the latest call, as it stood before that
  // call changed it. The search for the big-endian record therefore still saw the little-endian
  // one in front.
  EXPECT_EQ(lists_seen[0].front(), little);
  EXPECT_EQ(kvtarch_find_by_info(key(OXL_ENDIAN_LITTLE)), little);
  EXPECT_EQ(lists_seen[0].front(), big);
  // The reused record moved to the front.
  EXPECT_EQ(kvtarch_find_by_info(key(OXL_ENDIAN_BIG)), big);
  EXPECT_EQ(lists_seen[0].front(), little);
  // The last two calls saw lists of equal length, so finding an existing record moved it without
  // adding another.
  EXPECT_EQ(lists_seen[0].size(), lists_seen[1].size());

  // Neither the code byte order, nor the file, nor the family's extra
  // information tells records apart; the OS ABI does.
  kvtarch_info differs = key(OXL_ENDIAN_LITTLE);
  differs.byte_order_for_code = OXL_ENDIAN_BIG;
  // Any non-null value will do, as the point is merely that it differs from the key the record was
  // made with.
  differs.tdep_info = reinterpret_cast<kvtarch_tdep_info *>(&differs);
  kvtarch_info filled = differs;
  // The lookup is called directly below, so the key has to be filled by hand first; the call of
  // kvtarch_find_by_info further down gets the unfilled one.
  kvtarch_info_fill(&filled);
  EXPECT_EQ(kvtarch_list_lookup_by_info(nullptr, &filled), nullptr);
  kvtarch_list node = {little, nullptr};
  // Must come after the fill, which does read the byte order from a file when one is given. The
  // pointer is not a real file and would not survive that.
  filled.aoxl = reinterpret_cast<oxl *>(&node); // never looked at
  EXPECT_EQ(kvtarch_list_lookup_by_info(&node, &filled), &node);
  EXPECT_EQ(kvtarch_find_by_info(differs), little);
  kvtarch *linux_arch = kvtarch_find_by_info(key(OXL_ENDIAN_LITTLE, KVT_OSABI_LINUX));
  EXPECT_NE(linux_arch, little);
  EXPECT_EQ(kvtarch_osabi(linux_arch), KVT_OSABI_LINUX);
}

TEST_F(ArchTest, ARecordThatFailedVerificationIsNeverFoundAgain) {
  // Hides the list of the same name that other tests add their records to; in this test it counts
  // how often the hook ran.
  int made = 0;
  on_new_record = [&](kvtarch *a) {
    made++;
    // Only the first record is spoiled, so the second attempt with the same key can pass
    // verification.
    if (made == 1)
      set_kvtarch_print_insn(a, nullptr);
  };
  // The key needs an OS ABI for which no record exists yet. With one already in the list it would
  // be reused, and the hook would not run.
  kvtarch_info bad = key(OXL_ENDIAN_LITTLE, KVT_OSABI_SOLARIS);
  EXPECT_EQ(internal_problem_of([&] { kvtarch_find_by_info(bad); }),
            "verify_kvtarch: the following are invalid ...\n\tprint_insn");
  kvtarch *again = kvtarch_find_by_info(bad);
  // A count of 2 shows that the second search made a new record instead of handing out the one
  // that failed.
  EXPECT_EQ(made, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(kvtarch_initialized_p(again));
}

TEST_F(ArchTest, RegistrationErrors) {
  EXPECT_EQ(internal_problem_of([] { kvtarch_register(oxl_arch_arm, family_init, nullptr); }),
            "kvtarch: Duplicate registraration of architecture (arm)");
  EXPECT_EQ(internal_problem_of([] { kvtarch_register(77, family_init, nullptr); }),
            "kvtarch: Attempt to register unknown architecture (77)");
  // The array ends with a null pointer and is freed by the caller, so the names are copied into
  // strings before that.
  const char **names = kvtarch_printable_names();
  std::vector<std::string> got;
  for (const char **n = names; *n != nullptr; n++)
    got.push_back(*n);
  xfree(names);
  ASSERT_EQ(got.size(), 14u);
  EXPECT_EQ(got.front(), "arm");
  EXPECT_EQ(got.back(), "iwmmxt2");
}

int architecture_changes;
void count_change(kvtarch *) { architecture_changes++; }

TEST_F(ArchTest, SelectionTracesAndNotifiesOnlyOnChange) {
  // Static, so the observer is attached once and stays attached after this test. That is why the
  // counter is set to zero below and not trusted to start there.
  static observer *o = observer_attach_architecture_changed(count_change);
  (void)o;
  kvtarch *before = target_kvtarch;
  architecture_changes = 0;
  kvtarch_debug = 1;
  // The result 1 means that an architecture was found for the key, not that the selection changed:
  // here the same record stays selected and no observer is called.
  EXPECT_EQ(kvtarch_update_p(key(OXL_ENDIAN_UNKNOWN)), 1);
  kvtarch_debug = 0;
  EXPECT_EQ(target_kvtarch, before);
  EXPECT_EQ(architecture_changes, 0);
  std::string log = take(kvt_stdlog);
  // The three lines are searched for as one string, so they must also follow each other directly
  // and in this order. The byte order was left unknown in the key and shows up here already filled
  // in.
  EXPECT_NE(log.find("kvtarch_find_by_info: info.oxl_arch_info arm\n"
                     "kvtarch_find_by_info: info.byte_order 1 (little)\n"
                     "kvtarch_find_by_info: info.osabi 0 (none)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("kvtarch_find_by_info: Previous architecture " +
                     std::string(host_address_to_string(before)) + " (arm) selected\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("kvtarch_update_p: Architecture " +
                     std::string(host_address_to_string(before)) + " (arm) unchanged\n"),
            std::string::npos)
      << log;

  EXPECT_EQ(kvtarch_update_p(key(OXL_ENDIAN_BIG)), 1);
  EXPECT_NE(target_kvtarch, before);
  EXPECT_EQ(architecture_changes, 1);
  // Going back finds the old record again, hence the same pointer as at the start, but it counts
  // as a second change.
  EXPECT_EQ(kvtarch_update_p(key(OXL_ENDIAN_LITTLE)), 1);
  EXPECT_EQ(target_kvtarch, before);
  EXPECT_EQ(architecture_changes, 2);

  reject = true;
  kvtarch_debug = 1;
  // A record for this key exists since the step above, and yet the update fails: the family is
  // asked before a record is reused, and its refusal leaves the selection as it was.
  EXPECT_EQ(kvtarch_update_p(key(OXL_ENDIAN_BIG)), 0);
  kvtarch_debug = 0;
  log = take(kvt_stdlog);
  EXPECT_NE(log.find("kvtarch_find_by_info: Target rejected architecture\n"
                     "kvtarch_update_p: Architecture not found\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(target_kvtarch, before);
}

TEST_F(ArchTest, NewRecordsAreTracedAndDumpedAtLevelOne) {
  kvtarch_debug = 1;
  // The key must be new to the registry, since a reused record is reported as "Previous
  // architecture" instead.
  kvtarch *arch = kvtarch_find_by_info(key(OXL_ENDIAN_BIG, KVT_OSABI_QNXNTO));
  kvtarch_debug = 0;
  std::string log = take(kvt_stdlog);
  EXPECT_NE(log.find("kvtarch_find_by_info: New architecture " +
                     std::string(host_address_to_string(arch)) + " (arm) selected\n"
                     "kvtarch_dump: KVT_NM_FILE = <not-defined>\n"),
            std::string::npos);
  // The dump prints the OS ABI as its bare enumerator value, so this number changes if enumerators
  // are added before KVT_OSABI_QNXNTO.
  EXPECT_NE(log.find("kvtarch_dump: osabi = 17\n"), std::string::npos);
}

TEST_F(ArchTest, KeyFillTakesTheUserChoicesThenTheFileThenTheDefaults) {
  // With no user choice and no file, the values below come from the defaults: the plain arm
  // machine, little endian for data and code, and an unknown OS ABI.
  kvtarch_info info = key(OXL_ENDIAN_UNKNOWN, KVT_OSABI_UNINITIALIZED);
  kvtarch_info_fill(&info);
  EXPECT_EQ(info.oxl_arch_info, &oxl_arm_arch);
  EXPECT_EQ(info.byte_order, OXL_ENDIAN_LITTLE);
  EXPECT_EQ(info.byte_order_for_code, OXL_ENDIAN_LITTLE);
  EXPECT_EQ(info.osabi, KVT_OSABI_UNKNOWN);

  oxl *big = oxl_openr("elf/sample-armeb.o", nullptr);
  ASSERT_NE(big, nullptr);
  // The file has to be recognised as an object before the fill step can learn anything from it.
  ASSERT_TRUE(oxl_check_format(big, oxl_object));
  info = key(OXL_ENDIAN_UNKNOWN, KVT_OSABI_UNINITIALIZED);
  info.aoxl = big;
  kvtarch_info_fill(&info);
  EXPECT_EQ(info.byte_order, OXL_ENDIAN_BIG);

  // Same file, but now with a user choice, which wins: little where the file alone gave big. The
  // global is put back before the check so that it cannot leak into later steps.
  target_byte_order_user = OXL_ENDIAN_LITTLE;
  info = key(OXL_ENDIAN_UNKNOWN, KVT_OSABI_UNINITIALIZED);
  info.aoxl = big;
  kvtarch_info_fill(&info);
  target_byte_order_user = OXL_ENDIAN_UNKNOWN;
  EXPECT_EQ(info.byte_order, OXL_ENDIAN_LITTLE);

  // A file of unknown architecture says nothing about it.
  oxl_set_arch_info(big, &oxl_default_arch_struct);
  target_architecture_user = oxl_scan_arch("armv5te");
  info = key(OXL_ENDIAN_UNKNOWN, KVT_OSABI_UNINITIALIZED);
  info.aoxl = big;
  kvtarch_info_fill(&info);
  target_architecture_user = nullptr;
  // The file no longer names an architecture of its own, so the one chosen by the user has to come
  // through.
  EXPECT_STREQ(info.oxl_arch_info->printable_name, "armv5te");
  oxl_close(big);
}

// Runs "set TEXT" and returns what it printed.
std::string set(const char *text) {
  // The lookup moves the pointer through the text, which calls for a writable copy. For "endian
  // big" it is left at "big", the argument handed to the command.
  std::string t = text;
  char *p = t.data();
  cmd_list_element *c = lookup_cmd(&p, setlist, "", 0, 1);
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] { do_setshow_command(p, 0, c); });
  std::string out = take(kvt_stdout);
  // A command that fails with an error is caught and its message added to the output, so a refusal
  // that is merely printed can be told from one that is raised.
  if (e.reason < 0)
    out += std::string("error: ") + (e.message ? e.message : "");
  return out;
}

TEST_F(ArchTest, ChoicesTheFamilyRefusesAreNotKept) {
  reject = true;
  // The command reports the refusal and then shows the setting still in force, which is the
  // automatic one.
  EXPECT_EQ(set("architecture armv4t"), "Architecture `armv4t' not recognized.\n"
                                        "The target architecture is set automatically "
                                        "(currently arm)\n");
  EXPECT_EQ(set("endian big"), "Big endian target not supported by KVT\n"
                               "The target endianness is set automatically (currently little "
                               "endian)\n");
  EXPECT_EQ(set("endian little"), "Little endian target not supported by KVT\n"
                                  "The target endianness is set automatically (currently little "
                                  "endian)\n");
  // Neither refused value was stored: both choices still read as "automatic", unknown for the byte
  // order and null for the name.
  EXPECT_EQ(selected_byte_order(), OXL_ENDIAN_UNKNOWN);
  EXPECT_EQ(selected_architecture_name(), nullptr);
  // The automatic choice must always be possible.
  EXPECT_EQ(internal_problem_of([] { set("endian auto"); }),
            "set_endian: architecture update failed");
  EXPECT_EQ(internal_problem_of([] { set("architecture auto"); }),
            "could not select an architecture automatically");
  EXPECT_EQ(internal_problem_of([] { set("osabi none"); }), "Updating OS ABI failed.");
  reject = false;
  EXPECT_EQ(set("architecture xscale"), "The target architecture is assumed to be xscale\n");
  EXPECT_STREQ(selected_architecture_name(), "xscale");
  EXPECT_STREQ(kvtarch_oxl_arch_info(target_kvtarch)->printable_name, "xscale");
  // The two choices add up: the byte order is changed while the machine picked before stays
  // chosen, until the auto commands below drop both.
  EXPECT_EQ(set("endian big"), "The target is assumed to be big endian\n");
  EXPECT_EQ(selected_byte_order(), OXL_ENDIAN_BIG);
  EXPECT_EQ(kvtarch_byte_order(target_kvtarch), OXL_ENDIAN_BIG);
  set("endian auto");
  set("architecture auto");
  EXPECT_EQ(kvtarch_oxl_arch_info(target_kvtarch), &oxl_arm_arch);
}

TEST_F(ArchTest, DefaultMethods) {
  kvtarch *arch = fresh_record();
  EXPECT_EQ(legacy_register_sim_regno(arch, R0), R0);
  // A register without a name has no counterpart in the simulator and gives -2 instead of its own
  // number.
  EXPECT_EQ(legacy_register_sim_regno(arch, UNNAMED), -2);
  // The function accepts raw registers alone, and D0 is numbered at or beyond kvtarch_num_regs, so
  // the range assertion fires.
  EXPECT_EQ(internal_problem_of([&] { legacy_register_sim_regno(arch, D0); }),
            "legacy_register_sim_regno: Assertion `regnum >= 0 && regnum < kvtarch_num_regs "
            "(kvtarch)' failed.");
  // Starts out non-null so that the nullptr expected afterwards proves the function cleared it.
  // The literal is never written to.
  char *msg = const_cast<char *>("untouched");
  int size = 7;
  EXPECT_EQ(default_fast_tracepoint_valid_at(arch, 0xffffffff, &size, &msg), 1);
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(default_fast_tracepoint_valid_at(arch, 0, nullptr, nullptr), 1);
  CORE_ADDR pc = 0x8000;
  int kind = 0;
  default_remote_breakpoint_from_pc(arch, &pc, &kind);
  EXPECT_EQ(kind, 4);
  int reg;
  // Starts at 5 so that the 0 expected later must have been written by the call.
  LONGEST offset = 5;
  // The fresh record has neither a frame pointer nor a stack pointer register yet, and with
  // nothing to fall back on the function stops.
  EXPECT_EQ(internal_problem_of([&] { legacy_virtual_frame_pointer(arch, 0, &reg, &offset); }),
            "No virtual frame pointer available");
  set_kvtarch_sp_regnum(arch, R1);
  legacy_virtual_frame_pointer(arch, 0, &reg, &offset);
  EXPECT_EQ(reg, R1);
  EXPECT_EQ(offset, 0);
  // A frame pointer register would be preferred, but this one does not qualify, so the result is
  // still the stack pointer register.
  set_kvtarch_deprecated_fp_regnum(arch, D0); // a pseudo register never qualifies
  legacy_virtual_frame_pointer(arch, 0, &reg, &offset);
  EXPECT_EQ(reg, R1);
  EXPECT_EQ(default_displaced_step_hw_singlestep(arch, nullptr), 1);
  EXPECT_EQ(core_addr_lessthan(1, 2), 1);
  EXPECT_EQ(core_addr_greaterthan(1, 2), 0);
}

} // namespace
} // namespace arch_test
