/* Sections shared by every image: vector table first, code, constants and the tables of
   static constructors in FLASH; the initialised data (.data, then the thread-local template
   .tdata) in DATA_RAM, loaded from FLASH; the zero-initialised data (.tbss, then .bss) in
   BSS_RAM; the stack block CSTACK of STACK_SIZE bytes in STACK_RAM. Expects the region FLASH,
   the regions (or aliases) DATA_RAM, BSS_RAM and STACK_RAM, and STACK_SIZE.

   The three RAM names may be one region (data, bss and stack follow each other: drivers.ld,
   led_blink.ld), one region for the data and one for the stack (image.ld: the stack at the
   top of SRAM), or three regions that split RAM at fixed addresses (area0.ld, area1.ld).
   Either way .tdata closes the initialised data and ends where .tbss begins: picolibc keeps
   errno thread-local, and its TLS block is .tdata directly followed by .tbss from
   __tls_base. When DATA_RAM and BSS_RAM are separate regions the initialised data are padded
   so that .tdata ends at the very end of DATA_RAM, where BSS_RAM starts.

   The symbols __data_source/__data_start/__data_size, __bss_start/__bss_size and __tls_base
   are the ones picolibc's crt0 uses to lay out RAM before main, and the __preinit_array and
   __init_array bounds the ones it runs the constructors from. */
ENTRY(Reset_Handler)

SECTIONS
{
    .text :
    {
        __image_start = .;
        KEEP(*(.isr_vector))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > FLASH

    /* The static constructors, in FLASH: the C environment's start-up calls every entry of
       .preinit_array, then of .init_array (by init priority first), after the data copy and
       the zero fill and before main. */
    .preinit_array : ALIGN(4)
    {
        PROVIDE_HIDDEN(__preinit_array_start = .);
        KEEP(*(.preinit_array))
        PROVIDE_HIDDEN(__preinit_array_end = .);
    } > FLASH
    .init_array : ALIGN(4)
    {
        PROVIDE_HIDDEN(__init_array_start = .);
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        PROVIDE_HIDDEN(__init_array_end = .);
    } > FLASH
    /* main never returns, so no destructor runs; the table stays in FLASH all the same rather
       than land in RAM as an orphan section. */
    .fini_array : ALIGN(4)
    {
        PROVIDE_HIDDEN(__fini_array_start = .);
        *(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*))
        *(.fini_array .dtors)
        PROVIDE_HIDDEN(__fini_array_end = .);
    } > FLASH

    __ram_split = ORIGIN(BSS_RAM) != ORIGIN(DATA_RAM);

    .data : ALIGN(4)
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_content_end = .;
        /* Split RAM: pad up to where .tdata must start to end at the region's end. */
        . = __ram_split ? MAX(., ORIGIN(BSS_RAM) - SIZEOF(.tdata)) : .;
    } > DATA_RAM AT > FLASH

    .tdata : ALIGN(4)
    {
        __tls_base = .;
        *(.tdata .tdata.*)
        . = ALIGN(4);
        __tdata_end = .;
    } > DATA_RAM AT > FLASH
    __data_end = __tdata_end;
    __data_source = LOADADDR(.data);
    __data_size = __data_end - __data_start;

    .tbss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        __tbss_start = .;
        *(.tbss .tbss.*)
        . = ALIGN(4);
        __tbss_end = .;
    } > BSS_RAM AT > BSS_RAM
    /* The linker does not advance over .tbss, so .bss starts on it and steps over it first.
       (Placing .bss at __tbss_end instead would cost the link's "region ... overflowed by N
       bytes" when the data do not fit; the price is that a size report counts the few bytes
       of .tbss twice.) */
    .bss (NOLOAD) :
    {
        . = MAX(., __tbss_end);
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > BSS_RAM
    __bss_size = __bss_end - __bss_start;
    __arm32_tls_tcb_offset = 8;
    ASSERT(__tbss_end == __tbss_start || __tbss_start == __tdata_end,
           "thread-local .tbss must follow .tdata directly")

    .stack (NOLOAD) :
    {
        . = ALIGN(8);
        CSTACK_start = .;
        . = . + STACK_SIZE;
        CSTACK_end = .;
    } > STACK_RAM AT > STACK_RAM
    __stack = CSTACK_end;

    __image_end = LOADADDR(.tdata) + SIZEOF(.tdata);

    ASSERT(__data_end <= ORIGIN(DATA_RAM) + LENGTH(DATA_RAM),
           "the initialised data (.data and .tdata) do not fit their RAM region DATA_RAM")
    ASSERT(__bss_end <= ORIGIN(BSS_RAM) + LENGTH(BSS_RAM),
           "the zero-initialised data (.tbss and .bss) do not fit their RAM region BSS_RAM")
    ASSERT(CSTACK_end <= ORIGIN(STACK_RAM) + LENGTH(STACK_RAM),
           "the stack block CSTACK does not fit its RAM region STACK_RAM")
    ASSERT(__image_end <= ORIGIN(FLASH) + LENGTH(FLASH),
           "the image (code, constants and the initial values of the data) does not fit FLASH")

    /DISCARD/ : { *(.ARM.attributes.discard) }
}
