// The stack commands and the frame printer that run control also uses.
#ifndef KVT_FRAME_STACK_H
#define KVT_FRAME_STACK_H

#include "kvt/frame/frame.h"

enum print_what {
  SRC_LINE = -1,
  LOCATION,
  SRC_AND_LOC,
  LOC_AND_ADDRESS
};

void print_frame_info(frame_record *frame, int print_level, enum print_what print_what,
                      int print_args);
void print_stack_frame(frame_record *frame, int print_level, enum print_what print_what);
void set_current_sal_from_frame(frame_record *frame, int center);
void print_frame_args(symbol *func, frame_record *frame, int num, ui_file *stream);
void find_frame_funname(frame_record *frame, char **funname, int *funlang, symbol **funcp);
int frame_show_address(frame_record *frame, symtab_and_line sal);
int get_frame_language(void);
block *get_selected_block(CORE_ADDR *addr_in_block);
frame_record *find_relative_frame(frame_record *frame, int *level_offset_ptr);

extern void (*deprecated_selected_frame_level_changed_hook)(int);

#endif
