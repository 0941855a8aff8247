"""An interrupt-driven UART echo on the virtual board, from pytest.

    PYTHONPATH=build/python python3 -m pytest examples/python/test_uart_echo.py \\
        --veltra-image build/firmware/irq_echo.elf

The image (examples/python/irq_echo/main.cpp) echoes UART1 from its interrupt and sleeps in
WFI in between: a word comes back as it came (in upper case while PA0 is high), a word with a
wrong parity bit comes back as "[parity error]" and lights LED1 on PB0.
"""

import re

import veltra_board

# The time one frame takes at 115200 baud with 8 data bits, even parity and 1 stop bit.
FRAME_PS = 11 * 10**12 // 115200


def ready(board):
    match = board.uart1.expect(re.compile(rb"echo (\w+)\r\n"), timeout=0.01)
    assert match.group(1) == b"ready"


def test_echo(board):
    ready(board)
    # 115200 baud from the 64 MHz PCLK2: a divider of 34 and 12/16.
    assert (board.reg.UART1.BRCF.DIVI, board.reg.UART1.BRCF.DIVD) == (34, 12)
    start = board.time_ps
    board.uart1.write(b"hello")
    board.uart1.expect(b"hello")
    # Each word comes back as it lands: the last starts one frame after the host's last.
    assert 5 * FRAME_PS < board.time_ps - start < 7 * FRAME_PS
    assert board.uart1.read() == b""
    # Between the words the core sleeps, and with nothing more to come it stays asleep while
    # the time goes by.
    start = board.time_ps
    result = board.run(max_time=0.01)
    assert result.reason == veltra_board.StopReason.SLEEPING and board.sleeping
    assert result.time_ps == board.time_ps == start + 10**10


def test_pa0_shifts(board):
    ready(board)
    board.pin("PA0").drive(1)
    board.uart1.write(b"abc")
    board.uart1.expect(b"ABC")
    board.pin("PA0").drive(0)
    board.uart1.write(b"abc")
    board.uart1.expect(b"abc")
    assert [(c.pin, c.level) for c in board.pin("PA0").history()] == [("PA0", 1), ("PA0", 0)]


def test_parity_error(board):
    ready(board)
    assert board.pin("PB0").level == 0
    start = board.time_ps
    board.uart1.write(b"a")
    board.uart1.write(b"b", error="parity")
    board.uart1.write(b"c")
    board.uart1.expect(b"a[parity error]c")
    # The handler cleared the flag, and lit LED1 as the bad word (the second) landed.
    assert board.reg.UART1.STS.PEF == 0
    assert board.pin("PB0").level == 1
    [lit] = [c for c in board.pins.history() if c.pin == "PB0"]
    assert lit.level == 1 and 2 * FRAME_PS < lit.time_ps - start < 3 * FRAME_PS


def test_a_call_between_the_frames_of_a_reply(board, tmp_path):
    ready(board)
    with board.vcd(tmp_path / "echo.vcd") as waveform:
        board.uart1.write(b"x", error="parity")
        board.uart1.expect(b"[parity")  # the reply is on its way, sent from the interrupt
        # A driver function of the image, called by name as the C++ tests call them: the
        # handler has taken the word (RXDNE clear)...
        assert board.call("UART_GetFlagStatus", 0x40013800, 0x200) == 0
        # ...and the image goes on where it was.
        board.uart1.expect(b" error]")
        board.uart1.write(b"ok")
        board.uart1.expect(b"ok")
    dump = open(waveform.path).read()
    assert "$var wire 1" in dump and " PB0 " in dump and " UART1_TX " in dump
