"""pytest plugin of the Veltra virtual board: a new board per test.

    pytest --veltra-image build/firmware/area0_image.elf [--veltra-image more.elf ...]
           [--veltra-vcd DIR]

gives each test that asks for it a ``board`` fixture: a veltra_board.Board with the images
loaded, in the factory state, powered on (``veltra_images`` is the list of images, for a test
that makes boards of its own). A test that fails shows the board's report and the
last output of UART1 in its failure text. With ``--veltra-vcd DIR``, each test's board writes
a waveform to DIR/<test>.vcd.

The plugin is found through the package's entry point (the kit installs it with the
package); ``-p veltra_board.pytest_plugin`` loads it where entry points are not read.
"""

import os
import re

import pytest

import veltra_board

_BOARD = pytest.StashKey[veltra_board.Board]()

# UART1 output shown with a failure.
_SHOWN_OUTPUT = 512


def pytest_addoption(parser):
    group = parser.getgroup("veltra", "Veltra virtual board")
    group.addoption("--veltra-image", action="append", default=[], metavar="FILE",
                    help="an image for the board fixture: an ELF file, or a raw binary as "
                         "FILE@ADDRESS (repeat for more images)")
    group.addoption("--veltra-vcd", metavar="DIR",
                    help="write a waveform (Value Change Dump) of each test's board to DIR")


def _image(argument):
    """"app.elf", or "app.bin@0x08010000" for a raw binary."""
    path, at, address = argument.rpartition("@")
    if at and path:
        try:
            return (path, int(address, 0))
        except ValueError:
            pass
    return argument


def _file_name(nodeid):
    """A file name for a test: "test_uart_echo.test_echo[9600]"."""
    module, _, rest = nodeid.partition("::")
    name = os.path.splitext(os.path.basename(module))[0]
    if rest:
        name += "." + rest.replace("::", ".")
    return re.sub(r"[^\w.\[\]-]+", "_", name)


@pytest.fixture
def veltra_images(request):
    """The --veltra-image images, for tests that make boards of their own (a state file)."""
    images = request.config.getoption("veltra_image")
    if not images:
        pytest.fail("the board fixture needs its images: pytest --veltra-image FILE.elf",
                    pytrace=False)
    return [_image(i) for i in images]


@pytest.fixture
def board(request, veltra_images):
    """A new board with the --veltra-image images, in its factory state, powered on."""
    b = veltra_board.Board(*veltra_images)
    request.node.stash[_BOARD] = b
    try:
        folder = request.config.getoption("veltra_vcd")
        if folder:
            os.makedirs(folder, exist_ok=True)
            b.vcd(os.path.join(folder, _file_name(request.node.nodeid) + ".vcd"))
        b.power_on()
        yield b
    finally:
        b.close()


def _printable_output(data):
    text = data.decode("utf-8", "backslashreplace").replace("\r\n", "\n")
    return "".join(c if c.isprintable() or c in "\n\t" else repr(c)[1:-1] for c in text)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    b = item.stash.get(_BOARD, None)
    if b is None or not report.failed:
        return
    output = b.uart1.tail[-_SHOWN_OUTPUT:]
    sections = [
        ("veltra board report", b.report_text() or "(empty)\n"),
        (f"UART1 output (the last {len(output)} bytes)",
         _printable_output(output) if output else "(nothing)"),
    ]
    for title, text in sections:
        if hasattr(report.longrepr, "addsection"):
            report.longrepr.addsection(title, text)
        else:
            report.sections.append((title, text))
