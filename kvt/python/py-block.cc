// kvt.Block and kvt.BlockIterator: the lexical blocks of the symbol
// tables, tied to the object file that owns them, and the walk over the
// symbols one block defines.
#include "kvt/python/python-internal.h"

#include "kvt/load/overlay.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"

namespace {

// Wraps symbol table blocks as Python objects that outlive the tables without using stale
// pointers. Each block object is linked into a chain kept by its object file, and when that file
// goes the chain is walked and every block pointer is cleared. Accessors check the pointer first
// and raise RuntimeError once it is null. An iterator is not on the chain: it holds a reference to
// its block object and checks that object before each step. The hooks must be registered before
// any block object is made, because linking uses their key.
struct block_object {
  PyObject_HEAD
  const block *blk;
  kvtpy_objfile_link link;
};

struct block_syms_iterator_object {
  PyObject_HEAD
  const dictionary *dict;
  // The position of the walk. Its dict member is set to null at the end, which marks the walk as
  // exhausted.
  dict_iterator iter;
  // Zero until the first step, which has to call dict_iterator_first instead of
  // dict_iterator_next.
  int initialized_p;
  // The block iterated over, with a reference; null when made directly.
  PyObject *source;
};

} // namespace

PyTypeObject *block_object_type;
static PyTypeObject *block_syms_iterator_object_type;
static const struct objfile_data *blpy_objfile_data_key;

static block_object *blpy(PyObject *o) { return reinterpret_cast<block_object *>(o); }
static block_syms_iterator_object *itpy(PyObject *o) {
  return reinterpret_cast<block_syms_iterator_object *>(o);
}

// Also serves kvt.Block() called from Python. Such an object has a null block, since tp_alloc
// zeroes the memory, and reads as invalid. It is linked with no owner so that blpy_dealloc can
// unlink every object in the same way.
static PyObject *blpy_new(PyTypeObject *type, PyObject *, PyObject *) {
  PyObject *o = type->tp_alloc(type, 0);
  if (o != nullptr)
    kvtpy_link_to_objfile(&blpy(o)->link, o, nullptr, blpy_objfile_data_key);
  return o;
}

// Makes a new object on each call and links it to the file that owns the block. Two requests for
// one block give two objects, and as the type defines no comparison, Python's == finds them
// different.
PyObject *block_to_block_object(const block *b, objfile *o) {
  PyObject *obj = blpy_new(block_object_type, nullptr, nullptr);
  if (obj == nullptr)
    return nullptr;
  blpy(obj)->blk = b;
  kvtpy_link_to_objfile(&blpy(obj)->link, obj, o, blpy_objfile_data_key);
  return obj;
}

// Null means either that the object is no block object or that its block is gone. No Python
// exception is set, so the caller has to raise one.
const block *block_object_to_block(PyObject *object) {
  if (!PyObject_TypeCheck(object, block_object_type))
    return nullptr;
  return blpy(object)->blk;
}

static void blpy_dealloc(PyObject *o) {
  // Unlinking comes before freeing, or the object file's chain would still lead to the freed
  // object.
  kvtpy_unlink_from_objfile(&blpy(o)->link, blpy_objfile_data_key);
  blpy(o)->blk = nullptr;
  kvtpy_free_object(o);
}

// Clears only the pointer. The Python object lives on for as long as scripts refer to it, and its
// accessors then raise an error.
static void invalidate_block(PyObject *o) { blpy(o)->blk = nullptr; }

static void del_objfile_blocks(objfile *, void *datum) {
  kvtpy_invalidate_objfile_chain(datum, invalidate_block);
}

// Sets the exception itself, so a caller that gets null only has to return its own failure value.
static const block *valid_block(PyObject *self) {
  const block *b = blpy(self)->blk;
  if (b == nullptr)
    PyErr_SetString(PyExc_RuntimeError, _("Block is invalid."));
  return b;
}

static PyObject *blpy_get_start(PyObject *self, void *) {
  const block *b = valid_block(self);
  if (b == nullptr)
    return nullptr;
  return PyLong_FromUnsignedLongLong(BLOCK_START(b));
}

static PyObject *blpy_get_end(PyObject *self, void *) {
  const block *b = valid_block(self);
  if (b == nullptr)
    return nullptr;
  return PyLong_FromUnsignedLongLong(BLOCK_END(b));
}

static PyObject *blpy_get_function(PyObject *self, void *) {
  const block *b = valid_block(self);
  if (b == nullptr)
    return nullptr;
  // A block without a function symbol of its own gives None, which keeps this case apart from the
  // error return of null.
  if (BLOCK_FUNCTION(b) == nullptr)
    Py_RETURN_NONE;
  return symbol_to_symbol_object(BLOCK_FUNCTION(b));
}

static PyObject *blpy_get_superblock(PyObject *self, void *) {
  const block *b = valid_block(self);
  if (b == nullptr)
    return nullptr;
  if (BLOCK_SUPERBLOCK(b) == nullptr)
    Py_RETURN_NONE;
  // The parent is linked to the same object file as this block, so both become invalid together.
  return block_to_block_object(BLOCK_SUPERBLOCK(b), blpy(self)->link.owner);
}

// ---- Iteration ----

static PyObject *blpy_iter(PyObject *self) {
  const block *b = valid_block(self);
  if (b == nullptr)
    return nullptr;
  PyObject *it = block_syms_iterator_object_type->tp_alloc(block_syms_iterator_object_type, 0);
  if (it == nullptr)
    return nullptr;
  // The dictionary pointer is copied without protection of its own; the step function may use it
  // only after checking the source block. It may be null, which makes an empty walk.
  itpy(it)->dict = BLOCK_DICT(b);
  itpy(it)->initialized_p = 0;
  // The reference keeps the block object, not the block, alive, so that its pointer can still be
  // tested after the object file is gone.
  Py_INCREF(self);
  itpy(it)->source = self;
  return it;
}

static bool iterator_source_valid(PyObject *self) {
  PyObject *source = itpy(self)->source;
  // A source is missing when Python created the iterator directly. An error is raised in both
  // cases, not StopIteration, so a loop does not end quietly as if it had seen all symbols.
  if (source == nullptr || blpy(source)->blk == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Source block for iterator is invalid."));
    return false;
  }
  return true;
}

static PyObject *blpy_block_syms_iter(PyObject *self) {
  if (!iterator_source_valid(self))
    return nullptr;
  // An iterator returns itself with a new reference. Two loops over one iterator share its
  // position, while each iter(block) starts afresh.
  Py_INCREF(self);
  return self;
}

static PyObject *blpy_block_syms_iternext(PyObject *self) {
  if (!iterator_source_valid(self))
    return nullptr;
  block_syms_iterator_object *it = itpy(self);
  symbol *sym;
  if (!it->initialized_p) {
    sym = it->dict != nullptr ? dict_iterator_first(it->dict, &it->iter) : nullptr;
    it->initialized_p = 1;
  } else {
    // An exhausted walk stays exhausted.
    sym = it->dict != nullptr && it->iter.dict != nullptr ? dict_iterator_next(&it->iter)
                                                            : nullptr;
  }
  if (sym == nullptr) {
    // Clearing the dictionary makes every later call take the null branch above and raise
    // StopIteration again, without stepping past the end.
    it->iter.dict = nullptr;
    PyErr_SetString(PyExc_StopIteration, _("Symbol is null."));
    return nullptr;
  }
  return symbol_to_symbol_object(sym);
}

static void blpy_block_syms_dealloc(PyObject *self) {
  // Py_CLEAR accepts the null source of an iterator that was made directly.
  Py_CLEAR(itpy(self)->source);
  kvtpy_free_object(self);
}

// ---- The module function ----

PyObject *kvtpy_block_for_pc(PyObject *, PyObject *args) {
  unsigned long long pc_arg;
  if (!PyArg_ParseTuple(args, "K", &pc_arg))
    return nullptr;
  CORE_ADDR pc = static_cast<CORE_ADDR>(pc_arg);
  symtab *s = nullptr;
  const block *b = nullptr;
  // The lookups run inside kvtpy_try so that a debugger error becomes a Python exception. Results
  // go to the outer variables, and the Python objects are made afterwards.
  if (!kvtpy_try([&] {
        s = find_pc_sect_symtab(pc, find_pc_mapped_section(pc));
        if (s != nullptr && s->objfile != nullptr)
          b = block_for_pc(pc);
      }))
    return nullptr;
  // An address without a symbol table, or whose table has no object file, is an error, as there
  // would be no owner to link to. A known table with no block at the address gives None.
  if (s == nullptr || s->objfile == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, _("Cannot locate object file for block."));
    return nullptr;
  }
  if (b == nullptr)
    Py_RETURN_NONE;
  return block_to_block_object(b, s->objfile);
}

// ---- The types ----

static PyGetSetDef block_object_getset[] = {
    {"start", blpy_get_start, nullptr, "Start address of the block.", nullptr},
    {"end", blpy_get_end, nullptr, "End address of the block.", nullptr},
    {"function", blpy_get_function, nullptr, "Symbol that names the block, or None.", nullptr},
    {"superblock", blpy_get_superblock, nullptr, "Block containing the block, or None.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot block_object_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(blpy_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(blpy_dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(blpy_iter)},
    {Py_tp_doc, const_cast<char *>("KVT block object")},
    {Py_tp_getset, block_object_getset},
    {0, nullptr}};

static PyType_Spec block_object_spec = {"kvt.Block", sizeof(block_object), 0, Py_TPFLAGS_DEFAULT,
                                        block_object_slots};

// Direct creation is allowed through the generic constructor, but the result has no source and
// each use of it raises RuntimeError.
static PyType_Slot block_syms_iterator_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(blpy_block_syms_dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(blpy_block_syms_iter)},
    {Py_tp_iternext, reinterpret_cast<void *>(blpy_block_syms_iternext)},
    {Py_tp_doc, const_cast<char *>("KVT block syms iterator object")},
    {0, nullptr}};

static PyType_Spec block_syms_iterator_spec = {
    "kvt.BlockIterator", sizeof(block_syms_iterator_object), 0, Py_TPFLAGS_DEFAULT,
    block_syms_iterator_slots};

// Registers the chain's cleanup and obtains the key used by every link and unlink in blpy_new,
// block_to_block_object and blpy_dealloc.
void kvtpy_register_block_hooks(void) {
  blpy_objfile_data_key = register_objfile_data_with_cleanup(nullptr, del_objfile_blocks);
}

// Returns 1 on success and 0 on failure. Both types are checked before either is added to the
// module.
int kvtpy_initialize_blocks(PyObject *module) {
  block_object_type = kvtpy_make_type(&block_object_spec);
  block_syms_iterator_object_type = kvtpy_make_type(&block_syms_iterator_spec);
  if (block_object_type == nullptr || block_syms_iterator_object_type == nullptr)
    return 0;
  return kvtpy_add_type(module, "Block", block_object_type) &&
         kvtpy_add_type(module, "BlockIterator", block_syms_iterator_object_type);
}
