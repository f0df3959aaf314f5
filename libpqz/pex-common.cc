// The pipeline logic of the process-execution library, independent of the
// system operations.
#include "libpqz/pex-common.h"

#include "libmerrow/libmerrow.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string choose_tmpdir() {
  static std::string chosen;
  if (!chosen.empty())
    return chosen;
  const char *candidates[] = {std::getenv("TMPDIR"), std::getenv("TMP"), std::getenv("TEMP"),
                              "/var/tmp/", "/var/tmp", "/usr/tmp", "/tmp"};
  const char *dir = ".";
  for (const char *c : candidates)
    if (c != nullptr && access(c, R_OK | W_OK | X_OK) == 0) {
      dir = c;
      break;
    }
  chosen = std::string(dir) + "/";
  return chosen;
}

void pex_add_remove(pex_object *obj, const char *name, bool allocated) {
  obj->remove_count++;
  obj->remove = static_cast<char **>(xrealloc(obj->remove, obj->remove_count * sizeof(char *)));
  obj->remove[obj->remove_count - 1] = allocated ? const_cast<char *>(name) : xstrdup(name);
}

// The name of an intermediate file: the caller's name, the temporary base
// with a suffix, or a new file.  Null when no file could be created.
char *temp_file(pex_object *obj, int flags, char *name) {
  if (name == nullptr) {
    if (obj->tempbase == nullptr) {
      name = pex_make_temp_file(nullptr);
    } else {
      size_t len = std::strlen(obj->tempbase);
      std::string tmpl = obj->tempbase;
      if (len < 6 || std::strcmp(obj->tempbase + len - 6, "XXXXXX") != 0)
        tmpl += "XXXXXX";
      name = xstrdup(tmpl.c_str());
      int fd = mkstemps(name, 0);
      if (fd < 0) {
        std::free(name);
        return nullptr;
      }
      close(fd);
    }
  } else if ((flags & PEX_SUFFIX) != 0) {
    if (obj->tempbase == nullptr)
      name = pex_make_temp_file(name);
    else
      name = concat(obj->tempbase, name, nullptr);
  }
  return name;
}

// Waits for every child not yet waited for.  Returns false if a wait failed.
bool pex_get_status_and_time(pex_object *obj, int done, const char **errmsg, int *err) {
  if (obj->number_waited == obj->count)
    return true;
  obj->status = static_cast<int *>(xrealloc(obj->status, obj->count * sizeof(int)));
  if ((obj->flags & PEX_RECORD_TIMES) != 0)
    obj->time = static_cast<pex_time *>(xrealloc(obj->time, obj->count * sizeof(pex_time)));
  bool ok = true;
  for (int i = obj->number_waited; i < obj->count; i++) {
    pex_time *t = obj->time != nullptr ? &obj->time[i] : nullptr;
    if (obj->funcs->wait(obj, obj->children[i], &obj->status[i], t, done, errmsg, err) < 0)
      ok = false;
  }
  obj->number_waited = obj->count;
  return ok;
}

} // namespace

char *pex_make_temp_file(const char *suffix) {
  std::string dir = choose_tmpdir();
  if (suffix == nullptr)
    suffix = "";
  std::string tmpl = dir + "ccXXXXXX" + suffix;
  char *name = xstrdup(tmpl.c_str());
  int fd = mkstemps(name, static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    std::fprintf(stderr, "Cannot create temporary file in %s: %s\n", dir.c_str(), std::strerror(errno));
    std::abort();
  }
  if (close(fd) != 0)
    std::abort();
  return name;
}

pex_object *pex_init_common(int flags, const char *pname, const char *tempbase,
                            const pex_funcs *funcs) {
  pex_object *obj = static_cast<pex_object *>(xcalloc(1, sizeof(pex_object)));
  obj->flags = flags;
  obj->pname = pname;
  obj->tempbase = tempbase;
  obj->next_input = STDIN_FILENO;
  obj->stderr_pipe = -1;
  obj->funcs = funcs;
  return obj;
}

pex_object *pex_init(int flags, const char *pname, const char *tempbase) {
  return pex_init_common(flags, pname, tempbase, &pex_unix_funcs);
}

const char *pex_run(pex_object *obj, int flags, const char *executable, char *const *argv,
                    const char *outname, const char *errname, int *err) {
  return pex_run_in_environment(obj, flags, executable, argv, nullptr, outname, errname, err);
}

const char *pex_run_in_environment(pex_object *obj, int flags, const char *executable,
                                   char *const *argv, char *const *env, const char *orig_outname,
                                   const char *errname, int *err) {
  const char *errmsg = nullptr;
  int in = -1, out = -1, errdes = -1;
  char *outname = const_cast<char *>(orig_outname);
  bool outname_allocated = false;

  auto fail = [&](const char *msg, int e) {
    if (in >= 0 && in != STDIN_FILENO)
      obj->funcs->close(obj, in);
    if (out >= 0 && out != STDOUT_FILENO)
      obj->funcs->close(obj, out);
    if (errdes >= 0 && errdes != STDERR_FILENO)
      obj->funcs->close(obj, errdes);
    if (outname_allocated)
      std::free(outname);
    *err = e;
    return msg;
  };

  if (obj->input_file != nullptr) {
    if (std::fclose(obj->input_file) == EOF)
      return fail("closing pipeline input file", errno);
    obj->input_file = nullptr;
  }

  // Input.
  if (obj->next_input_name != nullptr) {
    // The previous child writes a file: it must have finished.
    if (!pex_get_status_and_time(obj, 0, &errmsg, err))
      return fail(errmsg, *err);
    in = obj->funcs->open_read(obj, obj->next_input_name, (flags & PEX_BINARY_INPUT) != 0);
    if (in < 0)
      return fail("open temporary file", errno);
    if (obj->next_input_name_allocated) {
      std::free(obj->next_input_name);
      obj->next_input_name_allocated = 0;
    }
    obj->next_input_name = nullptr;
  } else {
    in = obj->next_input;
    if (in < 0)
      return fail("pipeline already complete", 0);
  }

  // Output.
  if ((flags & PEX_LAST) != 0) {
    if (outname == nullptr) {
      out = STDOUT_FILENO;
    } else if ((flags & PEX_SUFFIX) != 0 && obj->tempbase != nullptr) {
      outname = concat(obj->tempbase, outname, nullptr);
      outname_allocated = true;
    }
    obj->next_input = -1;
  } else if ((obj->flags & PEX_USE_PIPES) == 0) {
    outname = temp_file(obj, flags, outname);
    if (outname == nullptr)
      return fail("could not create temporary file", 0);
    outname_allocated = outname != orig_outname;
    if ((obj->flags & PEX_SAVE_TEMPS) == 0)
      pex_add_remove(obj, outname, false);
    // The name is handed on to the next child.
    obj->next_input_name = outname;
    obj->next_input_name_allocated = outname_allocated;
    outname_allocated = false;
  } else {
    int p[2];
    if (obj->funcs->pipe(obj, p, (flags & PEX_BINARY_OUTPUT) != 0) < 0)
      return fail("pipe", errno);
    out = p[1];
    obj->next_input = p[0];
  }

  if (out < 0) {
    out = obj->funcs->open_write(obj, outname, (flags & PEX_BINARY_OUTPUT) != 0);
    if (out < 0)
      return fail("open temporary output file", errno);
  }
  if (outname_allocated) {
    std::free(outname);
    outname_allocated = false;
  }

  // Error output.
  if (errname != nullptr && (flags & PEX_STDERR_TO_PIPE) != 0)
    return fail("both ERRNAME and PEX_STDERR_TO_PIPE specified.", 0);
  if (obj->stderr_pipe != -1)
    return fail("PEX_STDERR_TO_PIPE used in the middle of pipeline", 0);
  if (errname == nullptr) {
    if ((flags & PEX_STDERR_TO_PIPE) != 0) {
      int p[2];
      if (obj->funcs->pipe(obj, p, (flags & PEX_BINARY_ERROR) != 0) < 0)
        return fail("pipe", errno);
      errdes = p[1];
      obj->stderr_pipe = p[0];
    } else {
      errdes = STDERR_FILENO;
    }
  } else {
    errdes = obj->funcs->open_write(obj, errname, (flags & PEX_BINARY_ERROR) != 0);
    if (errdes < 0)
      return fail("open error file", errno);
  }

  // The child must not keep the read end of its own output pipe.
  int toclose = (obj->flags & PEX_USE_PIPES) != 0 ? obj->next_input : -1;
  pid_t pid = obj->funcs->exec_child(obj, flags, executable, argv, env, in, out, errdes, toclose,
                                     &errmsg, err);
  // Once the child is started the operation has closed the parent's copies.
  if (pid >= 0 || std::strcmp(errmsg, "close") == 0)
    in = out = errdes = -1;
  if (pid < 0)
    return fail(errmsg, *err);

  obj->count++;
  obj->children = static_cast<pid_t *>(xrealloc(obj->children, obj->count * sizeof(pid_t)));
  obj->children[obj->count - 1] = pid;
  return nullptr;
}

FILE *pex_input_file(pex_object *obj, int flags, const char *in_name) {
  if (obj->count != 0 || obj->next_input_name != nullptr || obj->next_input != STDIN_FILENO ||
      obj->input_file != nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  char *name = temp_file(obj, flags, const_cast<char *>(in_name));
  if (name == nullptr)
    return nullptr;
  FILE *f = std::fopen(name, (flags & PEX_BINARY_OUTPUT) != 0 ? "wb" : "w");
  if (f == nullptr) {
    int saved = errno;
    if (name != in_name)
      std::free(name);
    errno = saved;
    return nullptr;
  }
  obj->input_file = f;
  obj->next_input_name = name;
  obj->next_input_name_allocated = name != in_name;
  return f;
}

FILE *pex_input_pipe(pex_object *obj, int binary) {
  if (obj->count != 0 || obj->next_input_name != nullptr || obj->next_input != STDIN_FILENO ||
      obj->input_file != nullptr || (obj->flags & PEX_USE_PIPES) == 0) {
    errno = EINVAL;
    return nullptr;
  }
  int p[2];
  if (obj->funcs->pipe(obj, p, binary != 0) < 0)
    return nullptr;
  FILE *f = obj->funcs->fdopenw(obj, p[1], binary != 0);
  if (f == nullptr) {
    int saved = errno;
    obj->funcs->close(obj, p[0]);
    obj->funcs->close(obj, p[1]);
    errno = saved;
    return nullptr;
  }
  obj->next_input = p[0];
  return f;
}

FILE *pex_read_output(pex_object *obj, int binary) {
  if (obj->next_input_name != nullptr) {
    const char *errmsg;
    int err;
    if (!pex_get_status_and_time(obj, 0, &errmsg, &err)) {
      errno = err;
      return nullptr;
    }
    obj->read_output = std::fopen(obj->next_input_name, binary != 0 ? "rb" : "r");
    if (obj->next_input_name_allocated) {
      std::free(obj->next_input_name);
      obj->next_input_name_allocated = 0;
    }
    obj->next_input_name = nullptr;
  } else {
    int o = obj->next_input;
    if (o < 0 || o == STDIN_FILENO)
      return nullptr;
    obj->read_output = obj->funcs->fdopenr(obj, o, binary != 0);
    obj->next_input = -1;
  }
  return obj->read_output;
}

FILE *pex_read_err(pex_object *obj, int binary) {
  int o = obj->stderr_pipe;
  if (o < 0 || o == STDIN_FILENO)
    return nullptr;
  obj->read_err = obj->funcs->fdopenr(obj, o, binary != 0);
  obj->stderr_pipe = -1;
  return obj->read_err;
}

namespace {

// Waits for the children not yet waited for.
bool wait_for_all(pex_object *obj) {
  if (obj->status != nullptr && obj->number_waited == obj->count)
    return true;
  const char *errmsg;
  int err;
  return pex_get_status_and_time(obj, 0, &errmsg, &err);
}

// Copies COUNT results of the children to VECTOR; slots past the last child
// are zero.
template <typename T> void copy_results(const pex_object *obj, int count, T *vector, const T *results) {
  if (count > obj->count) {
    std::memset(vector + obj->count, 0, (count - obj->count) * sizeof(T));
    count = obj->count;
  }
  if (count > 0)
    std::memcpy(vector, results, count * sizeof(T));
}

} // namespace

int pex_get_status(pex_object *obj, int count, int *vector) {
  if (!wait_for_all(obj))
    return 0;
  copy_results(obj, count, vector, obj->status);
  return 1;
}

int pex_get_times(pex_object *obj, int count, pex_time *vector) {
  if (!wait_for_all(obj) || obj->time == nullptr)
    return 0;
  copy_results(obj, count, vector, obj->time);
  return 1;
}

void pex_free(pex_object *obj) {
  if (obj->next_input >= 0 && obj->next_input != STDIN_FILENO)
    obj->funcs->close(obj, obj->next_input);
  if (obj->stderr_pipe >= 0 && obj->stderr_pipe != STDIN_FILENO)
    obj->funcs->close(obj, obj->stderr_pipe);
  if (obj->read_output != nullptr)
    std::fclose(obj->read_output);
  if (obj->read_err != nullptr)
    std::fclose(obj->read_err);
  if (obj->input_file != nullptr)
    std::fclose(obj->input_file);

  // Children nobody asked about are ended rather than left as zombies.
  if (obj->status == nullptr && obj->count > 0) {
    const char *errmsg;
    int err;
    obj->flags &= ~PEX_RECORD_TIMES;
    pex_get_status_and_time(obj, 1, &errmsg, &err);
  }

  if (obj->next_input_name_allocated)
    std::free(obj->next_input_name);
  std::free(obj->children);
  std::free(obj->status);
  std::free(obj->time);
  for (int i = 0; i < obj->remove_count; i++) {
    remove(obj->remove[i]);
    std::free(obj->remove[i]);
  }
  std::free(obj->remove);
  if (obj->funcs->cleanup != nullptr)
    obj->funcs->cleanup(obj);
  std::free(obj);
}
