#!/usr/bin/python3
"""make_zip.py OUT NAME=CONTENT... ; a NAME starting with "link:" becomes a symbolic link to CONTENT.
Names are stored exactly as given, so archives can hold hostile names."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w") as z:
    for spec in sys.argv[2:]:
        name, _, content = spec.partition("=")
        if name.startswith("link:"):
            info = zipfile.ZipInfo(name[len("link:"):])
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        else:
            info = zipfile.ZipInfo(name)
            info.external_attr = 0o100755 << 16
        z.writestr(info, content.encode().decode("unicode_escape").encode("latin-1"))
