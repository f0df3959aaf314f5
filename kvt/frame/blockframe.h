// Which function a code address lies in, and which block and function
// belong to a frame, inlined functions included.
#ifndef KVT_FRAME_BLOCKFRAME_H
#define KVT_FRAME_BLOCKFRAME_H

#include "kvt/frame/frame.h"

struct obj_section;

void clear_pc_function_cache(void);
int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr);
symbol *find_pc_sect_function(CORE_ADDR pc, obj_section *section);
symbol *find_pc_function(CORE_ADDR pc);
CORE_ADDR get_pc_function_start(CORE_ADDR pc);
block *get_frame_block(frame_record *frame, CORE_ADDR *addr_in_block);
symbol *get_frame_function(frame_record *frame);
frame_record *block_innermost_frame(const block *bl);

#endif
