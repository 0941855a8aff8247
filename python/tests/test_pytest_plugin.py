"""The pytest plugin as its users meet it: pytest runs with --veltra-image (the plugin found
through the package's entry point), a board per test, failures with the board's report."""

import os

from conftest import firmware

FAILING_TEST = """
def test_sees_the_banner(board):
    board.uart1.expect(b"0x8000000 area !")
    board.note("checking the area")
    assert board.boot_address == 0x08010000

def test_fresh_board(board):
    assert board.reset_count == 1 and board.time_ps == 0
    board.uart1.write(b"\\x55")
    board.uart1.expect(b"0x8010000 area !")
"""


def test_failure_shows_the_board_report_and_uart1_output(pytester):
    pytester.makepyfile(test_area=FAILING_TEST)
    images = [firmware("area0_image.elf"), firmware("area1_image.elf")]
    vcd = pytester.path / "waves"
    result = pytester.runpytest_subprocess(
        "-p", "no:cacheprovider", *[f"--veltra-image={i}" for i in images], f"--veltra-vcd={vcd}")
    result.assert_outcomes(passed=1, failed=1)
    result.stdout.fnmatch_lines([
        "*- veltra board report -*",
        "*power-on: boot logic starts the image at 0x08000000 (USER5 erased)",
        '*seen "0x8000000 area !"',
        "*checking the area",
        "*- UART1 output (the last * bytes) -*",
        "boot start in Flash 0x8000000 area !",
    ])
    # Each test's board started in the factory state (test_fresh_board swapped nothing for the
    # other), and each left its waveform.
    assert sorted(os.listdir(vcd)) == ["test_area.test_fresh_board.vcd",
                                       "test_area.test_sees_the_banner.vcd"]
    assert "UART1_TX" in (vcd / "test_area.test_fresh_board.vcd").read_text()


def test_board_without_images_fails_the_test(pytester):
    pytester.makepyfile(test_none="def test_it(board):\n    pass\n")
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider")
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*the board fixture needs its images: pytest --veltra-image FILE.elf*"])
