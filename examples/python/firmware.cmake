# The images of the Python examples (examples/python), built with the kit's modules.
set(PYTHON_EXAMPLES_DIR ${KIT_ROOT}/examples/python)

# An interrupt-driven echo on UART1 (test_uart_echo.py).
veltra_add_image(irq_echo AREA 0
  SOURCES ${PYTHON_EXAMPLES_DIR}/irq_echo/main.cpp)
target_link_libraries(irq_echo PRIVATE Veltra::uart Veltra::gpio Veltra::rcc Veltra::console)
