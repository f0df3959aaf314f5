// kvt.Inferior, kvt.InferiorThread and kvt.Membuf: the debugged programs,
// their threads, and reading, writing and searching their memory.  One
// object per inferior lives in its data slot; thread objects are made as
// threads appear and detached as they exit.
#include "kvt/python/python-internal.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/observer.h"
#include "kvt/target/findcmd.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/utils.h"

namespace {

// Exposes inferiors, their threads and blocks of their memory to Python scripts. An inferior's
// object is made on first request, parked in a data slot that owns one reference, and keeps a
// linked list of its thread objects. Observers add and remove list entries as threads come and go,
// while inferior teardown empties the list and detaches the object. Scripts may keep objects
// longer than the things they stand for, so the members check for a live inferior or thread before
// using it. The registration hook must run first, because its key finds the slot, and the types
// must exist before objects are allocated.
struct thread_object;

// One link of an inferior's singly linked thread list. The entry owns one reference to its thread
// object, which must be dropped when the entry is deleted.
struct threadlist_entry {
  thread_object *thread_obj;
  threadlist_entry *next;
};

struct inferior_object {
  // The header has to stay the first member, since infpy casts freely between PyObject and this
  // struct. The other two object structs depend on the same layout.
  PyObject_HEAD
  inferior *inf;
  // New entries go in at the head, so the most recently added thread comes first.
  threadlist_entry *threads;
  // Kept in step with the list by add_thread_object, delete_thread_object and drop_thread_entries.
  // Code that changes the list has to change this too.
  int nthreads;
};

struct thread_object {
  PyObject_HEAD
  thread_info *thread;
  // The thread's number when it was made: with the pointer it tells the
  // thread from a later one that reuses its memory.
  int num;
  // An owned reference, so the inferior object lives at least as long as this thread object.
  // Together with the list entry it forms a reference cycle, which is broken when the entry is
  // removed from the list.
  PyObject *inf_obj;
};

// A host-side copy of a block of inferior memory. It owns the buffer, which mbpy_dealloc frees,
// and remembers the address the bytes were read from.
struct membuf_object {
  PyObject_HEAD
  unsigned char *buffer;
  CORE_ADDR addr;
  CORE_ADDR length;
};

} // namespace

static PyTypeObject *inferior_object_type;
static PyTypeObject *thread_object_type;
static PyTypeObject *membuf_object_type;
static const inferior_key *infpy_inf_data_key;

static inferior_object *infpy(PyObject *o) { return reinterpret_cast<inferior_object *>(o); }
static thread_object *thpy(PyObject *o) { return reinterpret_cast<thread_object *>(o); }
static membuf_object *mbpy(PyObject *o) { return reinterpret_cast<membuf_object *>(o); }

// ---- Inferior objects ----

static PyObject *inferior_to_inferior_object(inferior *inf) {
  // The result is a borrowed reference, as the slot keeps the one made by the allocation. Callers
  // that hand the object to Python must take their own reference or put it in a container that
  // does.
  PyObject *obj = static_cast<PyObject *>(inferior_data(inf, infpy_inf_data_key));
  if (obj != nullptr)
    return obj;
  cleanup *c = ensure_python_env(python_kvtarch, python_language);
  obj = inferior_object_type->tp_alloc(inferior_object_type, 0);
  if (obj != nullptr) {
    infpy(obj)->inf = inf;
    infpy(obj)->threads = nullptr;
    infpy(obj)->nthreads = 0;
    // The slot takes over the allocation's reference, and py_free_inferior later drops it.
    set_inferior_data(inf, infpy_inf_data_key, obj);
  }
  do_cleanups(c);
  return obj;
}

// Gives a borrowed reference, or null. A null for pid 0 or for an unknown pid comes without a
// Python error, so callers cannot take null alone as a failure.
static PyObject *find_inferior_object(int pid) {
  if (pid == 0)
    return nullptr;
  inferior *inf = find_inferior_pid(pid);
  return inf != nullptr ? inferior_to_inferior_object(inf) : nullptr;
}

// Detaches and releases each listed thread object. A script may still hold some of them, so the
// thread pointer is cleared before the list's reference is dropped; valid_thread then raises an
// error for those. The caller must hold a reference to IO, because releasing a thread object may
// drop one of the references that keep it alive.
static void drop_thread_entries(inferior_object *io) {
  while (io->threads != nullptr) {
    threadlist_entry *e = io->threads;
    io->threads = e->next;
    e->thread_obj->thread = nullptr;
    Py_DECREF(reinterpret_cast<PyObject *>(e->thread_obj));
    delete e;
  }
  io->nthreads = 0;
}

// Runs when the inferior's data is cleaned up; DATUM is null if no object was stored for it. The
// slot's reference is dropped last: the thread objects hold references to this one too, and the
// loop that releases them still reads its list.
static void py_free_inferior(inferior *, void *datum) {
  if (!kvtpy_running() || datum == nullptr)
    return;
  cleanup *c = ensure_python_env(python_kvtarch, python_language);
  PyObject *obj = static_cast<PyObject *>(datum);
  infpy(obj)->inf = nullptr;
  drop_thread_entries(infpy(obj));
  Py_DECREF(obj);
  do_cleanups(c);
}

// No thread list needs freeing here. The data slot holds a reference until py_free_inferior, which
// empties the list before letting go.
static void infpy_dealloc(PyObject *self) {
  kvtpy_free_object(self);
}

// ---- Thread objects ----

static PyObject *create_thread_object(thread_info *tp) {
  // A thread whose inferior cannot be found gets no object, and no Python error is set for it.
  PyObject *inf_obj = find_inferior_object(ptid_get_pid(tp->ptid));
  if (inf_obj == nullptr)
    return nullptr;
  PyObject *obj = thread_object_type->tp_alloc(thread_object_type, 0);
  if (obj == nullptr)
    return nullptr;
  thpy(obj)->thread = tp;
  thpy(obj)->num = tp->num;
  // The lookup returned a borrowed reference, so the thread object takes its own, which
  // thpy_dealloc gives back.
  Py_INCREF(inf_obj);
  thpy(obj)->inf_obj = inf_obj;
  return obj;
}

static void add_thread_object(thread_info *tp) {
  if (!kvtpy_running())
    return;
  cleanup *c = ensure_python_env(python_kvtarch, python_language);
  PyObject *obj = create_thread_object(tp);
  if (obj == nullptr) {
    // Null without a pending error only means that no inferior matched the thread's pid, and that
    // is passed over silently.
    if (PyErr_Occurred())
      kvtpy_print_stack();
  } else {
    inferior_object *io = infpy(thpy(obj)->inf_obj);
    // The entry takes over the reference returned by create_thread_object, so there is no extra
    // increment.
    io->threads = new threadlist_entry{thpy(obj), io->threads};
    ++io->nthreads;
  }
  do_cleanups(c);
}

static void delete_thread_object(thread_info *tp, int) {
  if (!kvtpy_running())
    return;
  inferior *inf = find_inferior_pid(ptid_get_pid(tp->ptid));
  if (inf == nullptr)
    return;
  // The slot is read directly rather than through inferior_to_inferior_object, which would create
  // an object merely to find its list empty.
  PyObject *inf_obj = static_cast<PyObject *>(inferior_data(inf, infpy_inf_data_key));
  if (inf_obj == nullptr)
    return;
  inferior_object *io = infpy(inf_obj);
  // LINK points at the pointer that leads to the current entry, so the head and a middle entry are
  // unlinked by the same assignment.
  threadlist_entry **link = &io->threads;
  while (*link != nullptr && (*link)->thread_obj->thread != tp)
    link = &(*link)->next;
  if (*link == nullptr)
    return;
  cleanup *c = ensure_python_env(python_kvtarch, python_language);
  threadlist_entry *e = *link;
  // The object may outlive the thread in a script's hands, so it is detached and unlinked before
  // the list's reference goes. After the decrement the object may already be freed.
  e->thread_obj->thread = nullptr;
  *link = e->next;
  --io->nthreads;
  Py_DECREF(reinterpret_cast<PyObject *>(e->thread_obj));
  delete e;
  do_cleanups(c);
}

// The thread SELF stands for, if it still exists.  Some paths free the
// thread list without telling the observers, so the record is looked for
// in the list rather than trusted.
static thread_info *live_thread(PyObject *self) {
  // WANT may point at freed memory, so it is only compared with records found in the list and
  // never dereferenced. The number is read from the listed record, after the pointers have
  // matched.
  thread_info *want = thpy(self)->thread;
  if (want == nullptr)
    return nullptr;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp == want && tp->num == thpy(self)->num && tp->state_ != THREAD_EXITED)
      return tp;
  // Forgetting the pointer makes the answer final: later calls return at once, and a new record at
  // the same address cannot be matched.
  thpy(self)->thread = nullptr;
  return nullptr;
}

// The form of live_thread for members called from Python: null comes with RuntimeError set, so the
// caller can simply return null.
static thread_info *valid_thread(PyObject *self) {
  thread_info *tp = live_thread(self);
  if (tp == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Thread no longer exists."));
  return tp;
}

static void thpy_dealloc(PyObject *self) {
  // Gives back the reference taken in create_thread_object. This can be the last one and free the
  // inferior object as well.
  Py_CLEAR(thpy(self)->inf_obj);
  kvtpy_free_object(self);
}

static PyObject *thpy_get_num(PyObject *self, void *) {
  thread_info *tp = valid_thread(self);
  if (tp == nullptr)
    return nullptr;
  return PyLong_FromLong(tp->num);
}

static PyObject *thpy_get_ptid(PyObject *self, void *) {
  thread_info *tp = valid_thread(self);
  if (tp == nullptr)
    return nullptr;
  // The tuple is (pid, lwp, tid), with the pid passed as an int and the other two as longs. The
  // format must match those argument types.
  return Py_BuildValue("(ill)", ptid_get_pid(tp->ptid), ptid_get_lwp(tp->ptid),
                       ptid_get_tid(tp->ptid));
}

static PyObject *thpy_switch(PyObject *self, PyObject *) {
  thread_info *tp = valid_thread(self);
  if (tp == nullptr)
    return nullptr;
  // The id is copied out of the record first, and the switch then works from the copy. kvtpy_try
  // turns a debugger error into a Python one.
  ptid_t ptid = tp->ptid;
  if (!kvtpy_try([&] { switch_to_thread(ptid); }))
    return nullptr;
  Py_RETURN_NONE;
}

// Shared body of the three state methods. PRED is asked about the thread's ptid, but only after
// valid_thread has found the thread in the list.
static PyObject *thread_state_predicate(PyObject *self, int (*pred)(ptid_t)) {
  thread_info *tp = valid_thread(self);
  if (tp == nullptr)
    return nullptr;
  return PyBool_FromLong(pred(tp->ptid));
}

static PyObject *thpy_is_stopped(PyObject *self, PyObject *) {
  return thread_state_predicate(self, is_stopped);
}
static PyObject *thpy_is_running(PyObject *self, PyObject *) {
  return thread_state_predicate(self, is_running);
}
static PyObject *thpy_is_exited(PyObject *self, PyObject *) {
  return thread_state_predicate(self, is_exited);
}

// ---- Inferior members ----

static inferior *valid_inferior(PyObject *self) {
  inferior *inf = infpy(self)->inf;
  if (inf == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Inferior no longer exists."));
  return inf;
}

static PyObject *infpy_get_num(PyObject *self, void *) {
  inferior *inf = valid_inferior(self);
  return inf != nullptr ? PyLong_FromLong(inf->num) : nullptr;
}

static PyObject *infpy_get_pid(PyObject *self, void *) {
  inferior *inf = valid_inferior(self);
  return inf != nullptr ? PyLong_FromLong(inf->pid) : nullptr;
}

static PyObject *infpy_get_was_attached(PyObject *self, void *) {
  inferior *inf = valid_inferior(self);
  return inf != nullptr ? PyBool_FromLong(inf->attached) : nullptr;
}

static PyObject *infpy_threads(PyObject *self, PyObject *) {
  if (valid_inferior(self) == nullptr)
    return nullptr;
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  for (threadlist_entry *e = infpy(self)->threads; e != nullptr; e = e->next) {
    PyObject *t = reinterpret_cast<PyObject *>(e->thread_obj);
    // live_thread is used instead of valid_thread because a vanished thread is just left out of
    // the result; valid_thread would leave an error pending. The append takes its own reference.
    if (live_thread(t) != nullptr && PyList_Append(list.get(), t) < 0)
      return nullptr;
  }
  return PyList_AsTuple(list.get());
}

// Runs BODY with SELF's inferior current (the memory methods act on the
// inferior they are called on); false with the Python error set when it
// has gone or BODY threw.
template <typename F> static bool on_inferior(PyObject *self, F &&body) {
  inferior *inf = valid_inferior(self);
  if (inf == nullptr)
    return false;
  return kvtpy_try([&] {
    cleanup *c = nullptr;
    // When the inferior is already current nothing is saved or switched. Otherwise the old
    // selection is saved before either switch, so that the cleanup after BODY can bring it back.
    if (inf != current_inferior()) {
      c = save_current_space_and_thread();
      switch_to_program_space_and_thread(inf->pspace);
      set_current_inferior(inf);
    }
    body();
    if (c != nullptr)
      do_cleanups(c);
  });
}

static PyObject *infpy_read_memory(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"address", "length", nullptr};
  PyObject *addr_obj, *length_obj;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "OO", const_cast<char **>(keywords), &addr_obj,
                                   &length_obj))
    return nullptr;
  CORE_ADDR addr, length;
  if (!get_addr_from_python(addr_obj, &addr) || !get_addr_from_python(length_obj, &length))
    return nullptr;
  // The length is the script's: a buffer the host cannot give is an error
  // of the debugger, and the read goes in pieces that a quit stops.
  std::unique_ptr<unsigned char, void (*)(void *)> buffer(nullptr, xfree);
  if (!on_inferior(self, [&] {
        buffer.reset(static_cast<unsigned char *>(xmalloc_requested(length)));
        read_memory(addr, buffer.get(), static_cast<ssize_t>(length));
      }))
    return nullptr;
  PyObject *membuf = membuf_object_type->tp_alloc(membuf_object_type, 0);
  if (membuf == nullptr) {
    PyErr_SetString(PyExc_MemoryError, _("Could not allocate memory buffer object."));
    return nullptr;
  }
  // Ownership of the bytes passes to the Membuf here. Until this point the unique_ptr frees them
  // on the early returns.
  mbpy(membuf)->buffer = buffer.release();
  mbpy(membuf)->addr = addr;
  mbpy(membuf)->length = length;
  // The view holds its own reference to the Membuf, so dropping ours leaves the view as its owner.
  // If the view could not be made, the decrement frees the Membuf and its bytes, and null is
  // returned with the error set.
  PyObject *view = PyMemoryView_FromObject(membuf);
  Py_DECREF(membuf);
  return view;
}

static PyObject *infpy_write_memory(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"address", "buffer", "length", nullptr};
  PyObject *addr_obj, *length_obj = nullptr;
  Py_buffer pybuf;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "Os*|O", const_cast<char **>(keywords), &addr_obj,
                                   &pybuf, &length_obj))
    return nullptr;
  // A successful parse leaves the buffer acquired, so the release is set up at once to cover every
  // later return.
  std::unique_ptr<Py_buffer, void (*)(Py_buffer *)> release(&pybuf, PyBuffer_Release);
  CORE_ADDR addr, length;
  if (!get_addr_from_python(addr_obj, &addr))
    return nullptr;
  if (length_obj != nullptr) {
    if (!get_addr_from_python(length_obj, &length))
      return nullptr;
    // A shorter length writes only the front of the buffer: with 8 bytes and a length of 4, the
    // first 4 are written. A length of 9 would read past the end and raises ValueError.
    if (length > static_cast<CORE_ADDR>(pybuf.len)) {
      PyErr_SetString(PyExc_ValueError, _("Length is larger than the buffer."));
      return nullptr;
    }
  } else {
    length = static_cast<CORE_ADDR>(pybuf.len);
  }
  const unsigned char *bytes = static_cast<const unsigned char *>(pybuf.buf);
  if (!on_inferior(self, [&] { write_memory(addr, bytes, static_cast<ssize_t>(length)); }))
    return nullptr;
  Py_RETURN_NONE;
}

static PyObject *infpy_search_memory(PyObject *self, PyObject *args, PyObject *kw) {
  static const char *keywords[] = {"address", "length", "pattern", nullptr};
  PyObject *addr_obj, *length_obj, *pattern;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "OOO", const_cast<char **>(keywords), &addr_obj,
                                   &length_obj, &pattern))
    return nullptr;
  CORE_ADDR start, length;
  if (!get_addr_from_python(addr_obj, &start) || !get_addr_from_python(length_obj, &length))
    return nullptr;
  // This has to come before the range check, whose "- 1" would wrap around for a start and length
  // of 0.
  if (length == 0) {
    PyErr_SetString(PyExc_ValueError, _("Search range is empty."));
    return nullptr;
  }
  // The last byte searched must have an address that fits in 32 bits, and the sum is done in 64
  // bits so that a carry is seen. From 0xfffffff0 a length of 0x10 ends at 0xffffffff and passes,
  // while 0x11 ends at 0x100000000 and is refused.
  if (static_cast<unsigned long long>(start) + length - 1 > 0xffffffffULL) {
    PyErr_SetString(PyExc_ValueError, _("The search range is too large."));
    return nullptr;
  }
  if (!PyObject_CheckBuffer(pattern)) {
    PyErr_SetString(PyExc_RuntimeError, _("The pattern is not a Python buffer."));
    return nullptr;
  }
  Py_buffer pybuf;
  if (PyObject_GetBuffer(pattern, &pybuf, PyBUF_SIMPLE) < 0)
    return nullptr;
  std::unique_ptr<Py_buffer, void (*)(Py_buffer *)> release(&pybuf, PyBuffer_Release);
  int found = 0;
  CORE_ADDR found_addr = 0;
  if (!on_inferior(self, [&] {
        found = target_search_memory(start, length, static_cast<const kvt_byte *>(pybuf.buf),
                                     static_cast<ULONGEST>(pybuf.len), &found_addr);
      }))
    return nullptr;
  // Only a result of 1 is taken as a match. Any other result that arrives without an error gives
  // None.
  if (found == 1)
    return PyLong_FromUnsignedLongLong(found_addr);
  Py_RETURN_NONE;
}

// ---- kvt.Membuf ----

static void mbpy_dealloc(PyObject *self) {
  xfree(mbpy(self)->buffer);
  kvtpy_free_object(self);
}

static PyObject *mbpy_str(PyObject *self) {
  // Without a current architecture the address is formatted as a 32-bit one.
  int addr_bit = python_kvtarch != nullptr ? kvtarch_addr_bit(python_kvtarch) : 32;
  return PyUnicode_FromFormat(_("Memory buffer for address %s, which is %s bytes long."),
                              paddress(addr_bit, mbpy(self)->addr),
                              pulongest(mbpy(self)->length));
}

static int mbpy_getbuffer(PyObject *self, Py_buffer *view, int flags) {
  membuf_object *m = mbpy(self);
  // A Membuf created by a script has no buffer, since its fields are zeroed by the generic
  // constructor. The buffer protocol wants view->obj to be null when the request fails.
  if (m->buffer == nullptr) {
    PyErr_SetString(PyExc_BufferError, _("The memory buffer is empty."));
    view->obj = nullptr;
    return -1;
  }
  // The view takes a reference to SELF, which keeps the bytes alive while it is in use. It is
  // writable, but writes change only this host copy and not the inferior's memory.
  return PyBuffer_FillInfo(view, self, m->buffer, static_cast<Py_ssize_t>(m->length), 0, flags);
}

// ---- Module functions ----

PyObject *kvtpy_inferiors(PyObject *, PyObject *) {
  py_ref list(PyList_New(0));
  if (!list)
    return nullptr;
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next) {
    // The object is borrowed from the data slot and the append adds the list's own reference, so
    // nothing is released here.
    PyObject *o = inferior_to_inferior_object(inf);
    if (o == nullptr || PyList_Append(list.get(), o) < 0)
      return nullptr;
  }
  return PyList_AsTuple(list.get());
}

PyObject *kvtpy_selected_thread(PyObject *, PyObject *) {
  PyObject *inf_obj = find_inferior_object(ptid_get_pid(inferior_ptid));
  if (inf_obj != nullptr)
    for (threadlist_entry *e = infpy(inf_obj)->threads; e != nullptr; e = e->next) {
      thread_info *tp = live_thread(reinterpret_cast<PyObject *>(e->thread_obj));
      // The match is by ptid against the debugger's current selection. The listed object itself is
      // returned, with a new reference for the caller, so repeated calls give the same Python
      // object while the thread lives.
      if (tp != nullptr && ptid_equal(tp->ptid, inferior_ptid)) {
        Py_INCREF(e->thread_obj);
        return reinterpret_cast<PyObject *>(e->thread_obj);
      }
    }
  Py_RETURN_NONE;
}

// ---- The types ----

static PyMethodDef inferior_object_methods[] = {
    {"threads", infpy_threads, METH_NOARGS, "Return all the threads of this inferior."},
    {"read_memory", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(infpy_read_memory)),
     METH_VARARGS | METH_KEYWORDS,
     "read_memory (address, length) -> buffer\nReturn a buffer object for reading from the "
     "inferior's memory."},
    {"write_memory",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(infpy_write_memory)),
     METH_VARARGS | METH_KEYWORDS,
     "write_memory (address, buffer [, length])\nWrite the given buffer object to the "
     "inferior's memory."},
    {"search_memory",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(infpy_search_memory)),
     METH_VARARGS | METH_KEYWORDS,
     "search_memory (address, length, pattern) -> long\nReturn a long with the address of a "
     "match, or None."},
    {nullptr, nullptr, 0, nullptr}};

static PyGetSetDef inferior_object_getset[] = {
    {"num", infpy_get_num, nullptr, "ID of inferior, as assigned by KVT.", nullptr},
    {"pid", infpy_get_pid, nullptr, "PID of inferior, as assigned by the OS.", nullptr},
    {"was_attached", infpy_get_was_attached, nullptr,
     "True if the inferior was created using 'attach'.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot inferior_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(infpy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT inferior object")},
    {Py_tp_methods, inferior_object_methods},
    {Py_tp_getset, inferior_object_getset},
    {0, nullptr}};

// Scripts cannot instantiate this type. The code above calls tp_alloc directly, which the flag
// does not prevent.
static PyType_Spec inferior_object_spec = {"kvt.Inferior", sizeof(inferior_object), 0,
                                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                           inferior_object_slots};

static PyMethodDef thread_object_methods[] = {
    {"switch", thpy_switch, METH_NOARGS, "switch ()\nMakes this the KVT selected thread."},
    {"is_stopped", thpy_is_stopped, METH_NOARGS,
     "is_stopped () -> Boolean\nReturn whether the thread is stopped."},
    {"is_running", thpy_is_running, METH_NOARGS,
     "is_running () -> Boolean\nReturn whether the thread is running."},
    {"is_exited", thpy_is_exited, METH_NOARGS,
     "is_exited () -> Boolean\nReturn whether the thread is exited."},
    {nullptr, nullptr, 0, nullptr}};

static PyGetSetDef thread_object_getset[] = {
    {"num", thpy_get_num, nullptr, "ID of the thread, as assigned by KVT.", nullptr},
    {"ptid", thpy_get_ptid, nullptr, "ID of the thread, as assigned by the OS.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot thread_object_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(thpy_dealloc)},
    {Py_tp_doc, const_cast<char *>("KVT thread object")},
    {Py_tp_methods, thread_object_methods},
    {Py_tp_getset, thread_object_getset},
    {0, nullptr}};

static PyType_Spec thread_object_spec = {"kvt.InferiorThread", sizeof(thread_object), 0,
                                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                         thread_object_slots};

static PyType_Slot membuf_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(mbpy_dealloc)},
    {Py_tp_str, reinterpret_cast<void *>(mbpy_str)},
    {Py_tp_doc, const_cast<char *>("KVT memory buffer object")},
    {Py_bf_getbuffer, reinterpret_cast<void *>(mbpy_getbuffer)},
    {0, nullptr}};

static PyType_Spec membuf_object_spec = {"kvt.Membuf", sizeof(membuf_object), 0,
                                         Py_TPFLAGS_DEFAULT, membuf_object_slots};

void kvtpy_register_inferior_hooks(void) {
  // Must come before anything asks for an inferior's object, since that lookup uses this key. The
  // two observers do nothing while Python is not running, so they may be attached earlier than
  // that.
  infpy_inf_data_key = register_inferior_data_with_cleanup(py_free_inferior);
  observer_attach_new_thread(add_thread_object);
  observer_attach_thread_exit(delete_thread_object);
}

// Makes objects for threads that already exist, such as those whose creation add_thread_object
// skipped because Python was not running. It does not check for existing entries, so calling it
// twice would list threads twice.
void kvtpy_adopt_threads(void) {
  std::vector<thread_info *> threads;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    threads.push_back(tp);
  // Adding in ascending number order gives the list the order it would have had if the threads had
  // been added as they were numbered. Threads 1, 2 and 3 end up as 3, 2, 1, because each goes in
  // at the head.
  std::sort(threads.begin(), threads.end(),
            [](const thread_info *a, const thread_info *b) { return a->num < b->num; });
  for (thread_info *tp : threads)
    add_thread_object(tp);
}

// Returns nonzero on success and 0 on failure. Membuf is set up here too, as read_memory allocates
// from its type.
int kvtpy_initialize_inferior(PyObject *module) {
  inferior_object_type = kvtpy_make_type(&inferior_object_spec);
  if (inferior_object_type == nullptr || !kvtpy_add_type(module, "Inferior", inferior_object_type))
    return 0;
  membuf_object_type = kvtpy_make_type(&membuf_object_spec);
  return membuf_object_type != nullptr && kvtpy_add_type(module, "Membuf", membuf_object_type);
}

int kvtpy_initialize_thread(PyObject *module) {
  thread_object_type = kvtpy_make_type(&thread_object_spec);
  return thread_object_type != nullptr &&
         kvtpy_add_type(module, "InferiorThread", thread_object_type);
}
