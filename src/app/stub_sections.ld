/* Added to the linker's own script for the installer stub (ld -T with INSERT).
   The stub is compiled without unwind tables; the ones that remain come with
   the run-time library's start-up and helper objects (3 KB), and nothing in the
   stub unwinds: it is built without exceptions. The start-up code registers
   the tables only when the shared libgcc is already loaded, and skips a
   missing table. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;
