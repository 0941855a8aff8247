/* Sections shared by every image: vector table first, code and constants in FLASH, initialised
   and zero-initialised data from the start of RAM, then the stack block CSTACK. The symbols
   __data_source/__data_start/__data_size, __bss_start/__bss_size and __tls_base are the ones
   picolibc's crt0 uses to lay out RAM before main. Expects STACK_SIZE and the FLASH and RAM
   regions. */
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

    .data :
    {
        . = ALIGN(4);
        __data_start = .;
        *(.data .data.*)
        /* picolibc keeps errno thread-local: the TLS template is .tdata directly followed by
           .tbss, so .tdata closes .data and .tbss opens .bss. */
        . = ALIGN(4);
        __tls_base = .;
        *(.tdata .tdata.*)
        __tdata_end = .;
        . = ALIGN(4);
        __data_end = .;
    } > DATA_RAM AT > FLASH
    __data_source = LOADADDR(.data);
    __data_size = __data_end - __data_start;

    .bss (NOLOAD) :
    {
        . = ALIGN(4);
        __bss_start = .;
        __tbss_start = .;
        *(.tbss .tbss.*)
        __tbss_end = .;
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
    } > STACK_RAM
    __stack = CSTACK_end;

    __image_end = LOADADDR(.data) + SIZEOF(.data);
    __interrupt_vector = __vector_table;

    /DISCARD/ : { *(.ARM.attributes.discard) }
}
