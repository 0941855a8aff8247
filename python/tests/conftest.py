"""Fixtures of the veltra_board package's own tests (run by CTest: python_module)."""

import os

import pytest

import veltra_board

pytest_plugins = ["pytester"]

FIRMWARE = os.environ.get("VELTRA_FIRMWARE_DIR", "build/firmware")


def firmware(name):
    return os.path.join(FIRMWARE, name)


@pytest.fixture
def new_board():
    """Makes boards of the kit's images, powered on; closes them at the end."""
    boards = []

    def make(*images, **options):
        b = veltra_board.Board(*[firmware(i) if isinstance(i, str) else i for i in images], **options)
        boards.append(b)
        b.power_on()
        return b

    yield make
    for b in boards:
        b.close()
