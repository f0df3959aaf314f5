// Observers: one generic list walk; the per-subject functions come from the
// subject table.
#include "kvt/observer.h"

#include <tuple>

#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"

// Keeps one linked list of callbacks per subject and calls the callbacks on it when the subject's
// event is raised. The macro expanded over observer.def gives each subject its list head and typed
// attach, detach and notify functions, which are thin wrappers over the generic list functions.
// Notify packs its arguments into a tuple, the generic walk passes each stored callback and that
// tuple to the adapter, and the adapter restores both types and makes the call.
typedef void(generic_observer_notification_ftype)(const void *data, const void *args);

// The handle that attach returns and detach takes. The data field holds the typed callback itself
// as an untyped pointer, and notify is the adapter that knows its real type.
struct observer {
  generic_observer_notification_ftype *notify;
  const void *data;
};

namespace {
struct observer_node {
  observer_node *next;
  observer *obs;
};

// Calls a callback of type F with the fields of its argument record.
template <typename F> struct adapter;
template <typename... A> struct adapter<void(A...)> {
  typedef std::tuple<A...> record;
  // Both casts rely on KVT_OBSERVER using one function type for the stored callback, the adapter
  // and the record. For void(int) the record is std::tuple<int>, and its one element becomes the
  // argument.
  static void notify(const void *data, const void *args) {
    auto callback = reinterpret_cast<void (*)(A...)>(const_cast<void *>(data));
    std::apply(callback, *static_cast<const record *>(args));
  }
};
} // namespace

int observer_debug;

static observer *generic_observer_attach(observer_node **subject,
                                         generic_observer_notification_ftype *notify,
                                         const void *data) {
  observer *o = static_cast<observer *>(xmalloc(sizeof(observer)));
  o->notify = notify;
  o->data = data;
  observer_node *node = static_cast<observer_node *>(xmalloc(sizeof(observer_node)));
  node->obs = o;
  node->next = *subject;
  *subject = node;
  return o;
}

static void generic_observer_detach(observer_node **subject, const observer *obs) {
  observer_node *previous_node = nullptr;
  for (observer_node *current = *subject; current != nullptr; current = current->next) {
    // The match is by handle, not by function, so a callback attached twice has two handles and
    // detaching one leaves the other in place.
    if (current->obs == obs) {
      // With no previous node the match is the list head, so the subject's own pointer must move
      // instead.
      if (previous_node != nullptr)
        previous_node->next = current->next;
      else
        *subject = current->next;
      // Attach allocated the handle and the node separately, so both are freed here and the
      // caller's handle is dead afterwards.
      xfree(current->obs);
      xfree(current);
      return;
    }
    previous_node = current;
  }
  warning(_("Failed to detach observer"));
}

static void generic_observer_notify(observer_node *subject, const void *args) {
  for (observer_node *current_node = subject; current_node != nullptr;
       current_node = current_node->next)
    (*current_node->obs->notify)(current_node->obs->data, args);
}

// The record is a local of the notify function, so a callback must not keep the args pointer after
// it returns.
#define KVT_OBSERVER(name, params, args)                                       \
  static observer_node *name##_subject;                                        \
  observer *observer_attach_##name(observer_##name##_ftype *f) {               \
    return generic_observer_attach(&name##_subject,                            \
                                   adapter<observer_##name##_ftype>::notify,   \
                                   reinterpret_cast<const void *>(f));         \
  }                                                                            \
  void observer_detach_##name(observer *o) { generic_observer_detach(&name##_subject, o); } \
  void observer_notify_##name params {                                         \
    if (observer_debug)                                                        \
      fprintf_unfiltered(kvt_stdlog, "%s() called\n", "observer_notify_" #name); \
    adapter<observer_##name##_ftype>::record record = std::make_tuple args;    \
    generic_observer_notify(name##_subject, &record);                          \
  }
#include "kvt/observer.def"
#undef KVT_OBSERVER

int observer_test_first_observer;
int observer_test_second_observer;
int observer_test_third_observer;

void observer_test_first_notification_function(int) { observer_test_first_observer++; }
void observer_test_second_notification_function(int) { observer_test_second_observer++; }
void observer_test_third_notification_function(int) { observer_test_third_observer++; }

static void show_observer_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Observer debugging is %s.\n"), value);
}

void _initialize_observer(void) {
  add_setshow_zinteger_cmd("observer", class_maintenance, &observer_debug,
                           _("Set observer debugging."), _("Show observer debugging."),
                           _("When non-zero, observer debugging is enabled."), nullptr,
                           show_observer_debug, &setdebuglist, &showdebuglist);
}
