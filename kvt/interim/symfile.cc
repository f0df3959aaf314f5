// Symbol files, sources, Python and the object-file
// library until they exist.
#include <fcntl.h>
#include <unistd.h>

#include "kvt/defs.h"
#include "kvt/interim.h"

void symbol_file_add_main(char *args, int) {
  int fd = open(args, O_RDONLY);
  if (fd < 0)
    perror_with_name(args);
  close(fd);
}

void directory_switch(char *, int) {}
void forget_cached_source_info(void) {}

int kvtpy_global_auto_load = 1;
void finish_python_initialization(void) {}
void load_auto_scripts_for_objfiles(void) {}

void oxl_set_error_none(void) {}
