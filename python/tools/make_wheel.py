"""Writes the wheel of the veltra_board package from the build tree, for pip.

    make_wheel.py --tag                          prints this interpreter's wheel tag
    make_wheel.py FOLDER NAME VERSION OUTPUT     zips FOLDER/NAME and FOLDER/NAME-VERSION.dist-info
                                                 into OUTPUT, with the wheel's WHEEL and RECORD

The package holds a compiled extension for this interpreter, so the wheel is tagged for it
(cp311-cp311-linux_x86_64, say), not as pure Python.
"""

import base64
import hashlib
import os
import sys
import sysconfig
import zipfile


def tag():
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}{sys.abiflags}-{platform}"


def digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def main(folder, name, version, output):
    dist_info = f"{name}-{version}.dist-info"
    files = {}
    for top in (name, dist_info):
        for root, dirs, names in os.walk(os.path.join(folder, top)):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for n in sorted(names):
                if n in ("RECORD", "WHEEL") or n.endswith(".pyc"):
                    continue
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
    files[f"{dist_info}/WHEEL"] = (
        "Wheel-Version: 1.0\nGenerator: veltra make_wheel.py\nRoot-Is-Purelib: false\n"
        f"Tag: {tag()}\n").encode()
    record = "".join(f"{p},{digest(d)},{len(d)}\n" for p, d in files.items())
    record += f"{dist_info}/RECORD,,\n"
    temporary = output + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files.items():
            wheel.writestr(path, data)
        wheel.writestr(f"{dist_info}/RECORD", record)
    os.replace(temporary, output)


if __name__ == "__main__":
    if sys.argv[1:] == ["--tag"]:
        print(tag())
    elif len(sys.argv) == 5:
        main(*sys.argv[1:])
    else:
        sys.exit(__doc__)
