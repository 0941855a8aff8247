# Size report of one firmware image: the totals (text, data, bss) on the build output, and the
# totals with every section's address and size in <image>.size, so the RAM layout an image was
# linked with (initialised data, zero-initialised data, stack) can be read off the file.
# cmake -DSIZE=<arm-none-eabi-size> -DELF=<image.elf> -DREPORT=<image.size> -P veltra_size_report.cmake
foreach(var SIZE ELF REPORT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "veltra_size_report: ${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${SIZE} --format=berkeley ${ELF}
  OUTPUT_VARIABLE totals RESULT_VARIABLE totals_rc)
execute_process(COMMAND ${SIZE} --format=sysv -x ${ELF}
  OUTPUT_VARIABLE sections RESULT_VARIABLE sections_rc)
if(NOT totals_rc EQUAL 0 OR NOT sections_rc EQUAL 0)
  message(FATAL_ERROR "veltra_size_report: ${SIZE} failed on ${ELF}")
endif()
file(WRITE ${REPORT} "${totals}\n${sections}")
string(STRIP "${totals}" totals)
message("${totals}")
