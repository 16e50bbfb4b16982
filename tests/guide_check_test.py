#!/usr/bin/env python3
"""guide_check_test.py SOURCE_DIR

The guide's check (messages_in_guide.py) catches a message the guide does
not explain: a new entry of the catalogue (src/messages.h) without its line
in LISEZMOI.md, and a guide that lost the words of an entry it had. Each
case runs the check on a copy of what it reads, changed in one place, and
expects it to fail naming that entry.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

source = pathlib.Path(sys.argv[1])
check = source / "tests/messages_in_guide.py"
READ = ["src/messages.h", "LISEZMOI.md", "README.md", "packaging/autostart/tablet-bridge-autostart", "packaging/man"]


def copy_of_sources(folder):
    for name in READ:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        if (source / name).is_dir():
            shutil.copytree(source / name, folder / name)
        else:
            shutil.copy(source / name, folder / name)


def new_entry(folder):
    catalogue = folder / "src/messages.h"
    text = catalogue.read_text(encoding="latin-1")
    entry = 'inline constexpr Message<const char*> BrandNew{\n    "Port %s : une raison toute neuve.\\n"};\n'
    catalogue.write_text(text.replace("namespace msg {\n", "namespace msg {\n" + entry, 1), encoding="latin-1")
    return "BrandNew"


def words_lost(folder):
    guide = folder / "LISEZMOI.md"
    guide.write_text(guide.read_text(encoding="utf-8").replace("`fichier trop grand`, ", ""), encoding="utf-8")
    return "CauseTooLarge"


failures = 0
for case in (new_entry, words_lost):
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        copy_of_sources(folder)
        unchanged = subprocess.run([sys.executable, check, folder], capture_output=True, text=True)
        name = case(folder)
        changed = subprocess.run([sys.executable, check, folder], capture_output=True, text=True)
        if unchanged.returncode != 0:
            print(f"{case.__name__}: the check fails on the copy before the change:\n{unchanged.stdout}")
            failures += 1
        elif changed.returncode == 0 or f"({name})" not in changed.stdout:
            print(f"{case.__name__}: the check does not name {name}:\n{changed.stdout}")
            failures += 1
        else:
            print(f"{case.__name__}: caught: {changed.stdout.strip()}")
sys.exit(failures)
