/* Links a language library for Windows as resources alone: one .rsrc
   section and nothing else. Every other input section (the compiler's
   constructor lists, the export and import directories the linker makes for
   a DLL) is dropped, so the library holds no code, exports nothing, imports
   nothing and has no entry point. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .rsrc __image_base__ + __section_alignment__ : { *(.rsrc) *(SORT(.rsrc$*)) }
  /DISCARD/ : { *(*) }
}
