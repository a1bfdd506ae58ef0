/* Added to the linker's own script for the small programs (ld -T with INSERT).
   They are compiled without unwind tables; the ones that remain come with
   the run-time library's start-up and helper objects (3 KB), and nothing in the
   program unwinds: they are built without exceptions. The start-up code registers
   the tables only when the shared libgcc is already loaded, and skips a
   missing table. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;
