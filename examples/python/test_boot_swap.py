"""The boot-swap demo on the virtual board, from pytest.

    PYTHONPATH=build/python python3 -m pytest examples/python/test_boot_swap.py \\
        --veltra-image build/firmware/area0_image.elf --veltra-image build/firmware/area1_image.elf

Each test gets a new board (the ``board`` fixture of the veltra_board plugin) with both images
in flash, in its factory state, powered on. The area-0 image waits for 0x55 and swaps to area
1 through the option bytes and a system reset; the area-1 image waits for 0xAA and swaps back.
"""

import veltra_board

AREA0 = b"boot start in Flash 0x8000000 area !\r\n"
AREA1 = b"boot start in Flash 0x8010000 area !\r\n"
FLASH_EOP = 4  # FLASH_WaitForLastOpt: no operation going on, no error


def test_boot_swap_both_ways(board):
    board.uart1.expect(AREA0)
    board.uart1.write(b"\x55")
    board.uart1.expect(AREA1)
    board.uart1.write(b"\xAA")
    board.uart1.expect(AREA0)
    # Power-on and two system resets, within a few milliseconds of virtual time.
    assert board.reset_count == 3
    assert board.time < 0.02


def test_the_swap_lives_in_the_option_bytes(board):
    board.uart1.expect(AREA0)
    assert board.reg.OBT.USER5 == 0xFFFFFFFF  # erased: the boot logic starts area 0
    board.trace.record()
    board.uart1.write(b"\x55")
    board.uart1.expect(AREA1)
    assert board.boot_address == 0x08010000
    assert board.reg.OBT.USER5 & 0xFFFF == 0x807F  # 0x7F and its complement
    # The image unlocked the option bytes with the two keys, in order, each time.
    keys = [a.value for a in board.trace.accesses() if a.register == "FLASH.OPTKEY" and a.op == "write"]
    assert keys and keys == [0x56454C54, 0xA9BAB3AB] * (len(keys) // 2)
    # A reset through the pin, and a power cut, start area 1 again: the option bytes survive.
    board.reset()
    board.uart1.expect(AREA1)
    cut = board.power_cut()
    assert cut.interrupted == "no flash operation in progress"
    board.uart1.expect(AREA1)
    assert board.boot_address == 0x08010000


def test_the_images_in_flash(board):
    area0, area1 = board.images
    assert (area0.base, area1.base) == (0x08000000, 0x08010000)
    # Area 1's vector table: its initial stack pointer and its reset vector, a Thumb address.
    assert board.read32(0x08010004) == area1.symbols["Reset_Handler"].address | 1
    assert board.read_memory(0x08010000, 4) == board.read32(0x08010000).to_bytes(4, "little")
    # The core runs area 0 up to its main (both images have one: name the address).
    main = area0.symbols["main"].address
    result = board.run(until=main, max_time=0.01)
    assert result.reason == veltra_board.StopReason.UNTIL and result.pc == main
    assert board.describe(board.pc) == f"{main:#010x} <main>"
    # Deeper, where printf hands the banner's first byte to UART1, functions of the images
    # called by name: they leave area 0's stack frames alone, and area 0 goes on where it was
    # and prints its banner whole.
    send = area0.symbols["UART_SendData"].address
    assert board.run(until=send, max_time=0.01).pc == send
    top = board.read32(0x08000000)  # area 0's initial stack pointer
    frames = board.read_memory(board.sp, top - board.sp)
    assert board.call("FLASH_GetReadOutProtectionL2STS") == 0
    assert board.call("FLASH_WaitForLastOpt", 0x100) == FLASH_EOP
    assert board.read_memory(board.sp, top - board.sp) == frames
    board.uart1.expect(AREA0)


def test_a_state_file_is_a_power_cycle(veltra_images, tmp_path):
    state = tmp_path / "board.state"
    with veltra_board.Board(*veltra_images, state=state) as board:
        board.power_on()
        board.uart1.expect(AREA0)
        board.uart1.write(b"\x55")
        board.uart1.expect(AREA1)
    # The same board again: main flash and the option bytes come back from the file.
    with veltra_board.Board(*veltra_images, state=state) as board:
        board.power_on()
        board.uart1.expect(AREA1)
    # factory=True starts a new board in the file's place.
    with veltra_board.Board(*veltra_images, state=state, factory=True) as board:
        board.power_on()
        board.uart1.expect(AREA0)
