/* The suite's programs with newlib's start-up (rdimon-crt0): code at
   0x8000, each segment on a page of its own so that qemu-arm can map it,
   and the symbols the start-up and newlib's malloc look for.  The heap
   starts at `end` and the stack comes from the monitor's heap
   information.  newlib's own debugging information is left out (it names
   the machine it was built on); a program built with -g keeps its own. */
ENTRY(_start)

SECTIONS
{
  . = 0x8000;
  .text : { *(.text.start) *(.text .text.*) }
  . = ALIGN(0x1000);
  .rodata : { *(.rodata .rodata.*) }
  .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) }
  . = ALIGN(0x1000);
  .preinit_array : {
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array))
    PROVIDE_HIDDEN(__preinit_array_end = .);
  }
  .init_array : {
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    PROVIDE_HIDDEN(__init_array_end = .);
  }
  .fini_array : {
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array))
    PROVIDE_HIDDEN(__fini_array_end = .);
  }
  .data : { *(.data .data.*) }
  . = ALIGN(8);
  .bss : {
    __bss_start__ = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(8);
    __bss_end__ = .;
  }
  end = .;
  __end__ = .;
  /DISCARD/ : {
    *libc.a:*(.debug*) *libm.a:*(.debug*) *librdimon.a:*(.debug*) *crt0.o(.debug*)
  }
}
