#!/usr/bin/env python3
"""Stats files saved by a real spreadsheet must patch like the file `make` wrote.

For a few synthetic builds this dumps the stats file, writes an edited copy of
it (every number and every executable string changed), puts both through one
spreadsheet program in each of its ways of saving, and then patches a fresh
copy of the executable with the file before and after the spreadsheet. The two
executables, and what the tool printed, must be identical.

    round_trip.py <libreoffice|gnumeric|python> --torvane PATH
                  --game-writer PATH --scratch DIR

Exits 77 (skipped) when the spreadsheet program is not installed. The variable
TORVANE_COMMAND, when set, names the command that runs the tool instead.
"""

import argparse
import csv
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

SKIPPED = 77
TIMEOUT_SECONDS = 300

# (short tag, build label, seed, content flag for the game writer)
BUILDS = [
    ("gold", "V1.12 (JA2 Gold)", 11, None),
    ("ub", "UB V1.00", 12, "unterminated"),
]

ITEM_CLASS_COLUMNS = range(6, 62)  # the 56 used field slots
ITEM_ATTACHMENT_COLUMNS = range(62, 70)
ITEM_COLUMNS = 70
TABLE_KEYWORDS = (b"Attach", b"AmmoAttach", b"Exclude", b"Combine2", b"Combine3",
                  b"ConvertWeapon", b"ConvertAmmo")
STRING_KEYWORDS = (b"Sound", b"Burst")
HIGHEST_VALUES = (127, 255, 32767, 65535)  # of each field type; stepping down stays in range


class Failure(Exception):
    pass


def run(command, cwd=None, env=None):
    """Runs a program to its end. Its stderr goes to a file, never a pipe: under
    Wine a process whose stderr is a pipe is slow to exit."""
    with tempfile.TemporaryFile() as stderr:
        try:
            done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                  stderr=stderr, stdin=subprocess.DEVNULL,
                                  timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure(f"{shlex.join(command)} did not finish in {TIMEOUT_SECONDS} s")
        stderr.seek(0)
        return done.returncode, done.stdout, stderr.read()


def require_success(command, cwd=None, env=None):
    status, out, err = run(command, cwd, env)
    if status != 0:
        raise Failure(f"{shlex.join(command)} ended with status {status}\n"
                      f"{out.decode('latin-1')}{err.decode('latin-1')}")
    return out


# ---- The files that go through the spreadsheets ----

def step_number(text):
    value = int(text)
    return str(value - 1 if value in HIGHEST_VALUES else value + 1).encode()


def edited_stats(made):
    """The dump with every value an edit can reach changed, so a value that a
    spreadsheet loses cannot hide behind the executable's old content."""
    rows = made.split(b"\n")
    for index, line in enumerate(rows):
        ending = b"\r" if line.endswith(b"\r") else b""
        line = line[:len(line) - len(ending)]
        head, _, rest = line.partition(b"\t")
        keyword, _, number = head.partition(b" ")
        if keyword == b"Item":
            fields = line.split(b"\t")
            if len(fields) != ITEM_COLUMNS:
                raise Failure(f"item row {number.decode()} has {len(fields)} columns")
            item = int(number)
            for column in ITEM_CLASS_COLUMNS:
                if fields[column] != b"n/a":
                    fields[column] = step_number(fields[column])
            # Flip one attachment flag per weapon, a different kind each time.
            flipped = ITEM_ATTACHMENT_COLUMNS[item % len(ITEM_ATTACHMENT_COLUMNS)]
            if fields[flipped] in (b"0", b"1"):
                fields[flipped] = b"1" if fields[flipped] == b"0" else b"0"
            line = b"\t".join(fields)
        elif keyword in TABLE_KEYWORDS:
            line = b"\t".join([head] + [step_number(value) for value in rest.split(b"\t")])
        elif keyword == b"AmmoName":
            first, _, second = rest.partition(b"\t")
            if first != b"n/a":
                first = first[::-1]
            line = b"\t".join([head, first, second[::-1]])
        elif keyword in STRING_KEYWORDS:
            line = head + b"\t" + rest[::-1]
        rows[index] = line + ending
    return b"\n".join(rows)


def decode_1252(data):
    # Bytes that Windows-1252 leaves undefined come through as the code point
    # of the same number, as a spreadsheet that kept them would show them.
    text = []
    for byte in data:
        try:
            text.append(bytes([byte]).decode("cp1252"))
        except UnicodeDecodeError:
            text.append(chr(byte))
    return "".join(text)


# ---- The spreadsheets ----
# Each converter takes the input files and a folder and returns one list of
# (variant name, {input file: converted file}) pairs.

def libreoffice_column_formats(columns):
    return "/".join(f"{column}/2" for column in columns)  # 2: Text


def convert_libreoffice(inputs, folder, scratch):
    soffice = shutil.which("soffice")
    env = dict(os.environ, HOME=os.path.join(scratch, "home"), LC_ALL="C.UTF-8")
    profile = "file://" + os.path.join(scratch, "libreoffice-profile")
    # Tokens: tab separator, quote delimiter, character set 1 (Windows-1252),
    # from line 1, column formats, language en-US; then for import "quoted
    # field as text" and no special number detection; for export "quote all
    # text cells" or not, numbers as numbers (false would quote every one),
    # contents as shown: the export dialog's defaults.
    imports = [
        ("all columns as text", libreoffice_column_formats(range(1, ITEM_COLUMNS + 1))),
        ("text columns as text", libreoffice_column_formats(range(1, 7))),
    ]
    exports = [("", "false"), (", quote all text cells", "true")]
    results = []
    for import_name, formats in imports:
        for export_name, quote_all in exports:
            name = f"LibreOffice, {import_name}{export_name}"
            out = os.path.join(folder, f"libreoffice-{len(results)}")
            os.makedirs(out)
            require_success([
                soffice, "--headless", "--norestore", f"-env:UserInstallation={profile}",
                f"--infilter=Text - txt - csv (StarCalc):9,34,1,1,{formats},1033,true,false",
                "--convert-to",
                f"txt:Text - txt - csv (StarCalc):9,34,1,1,,1033,{quote_all},true,true",
                "--outdir", out] + inputs, env=env)
            results.append((name, {path: os.path.join(out, os.path.basename(path))
                                   for path in inputs}))
    return results


def gnumeric_workbook(stats, path):
    """A workbook of text cells: the stats file as Gnumeric holds it once the
    user has imported every column as text (its import assistant needs a
    screen, so the test builds the result of that import itself)."""
    rows = stats.replace(b"\r\n", b"\n").split(b"\n")
    cells = []
    for row, line in enumerate(rows):
        for column, field in enumerate(line.split(b"\t")):
            if field:
                text = decode_1252(field)
                bad = [c for c in text if ord(c) < 0x20]
                if bad:
                    raise Failure(f"row {row + 1} holds control byte 0x{ord(bad[0]):02x}, "
                                  "which no Gnumeric workbook can hold")
                cells.append(f'<gnm:Cell Row="{row}" Col="{column}" ValueType="60">'
                             f"{escape(text)}</gnm:Cell>")
    columns = max(len(line.split(b"\t")) for line in rows)
    workbook = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">\n'
        "<gnm:SheetNameIndex><gnm:SheetName>Stats</gnm:SheetName></gnm:SheetNameIndex>\n"
        "<gnm:Sheets><gnm:Sheet><gnm:Name>Stats</gnm:Name>"
        f"<gnm:MaxCol>{columns - 1}</gnm:MaxCol><gnm:MaxRow>{len(rows) - 1}</gnm:MaxRow>\n"
        "<gnm:Cells>\n" + "\n".join(cells) + "\n</gnm:Cells></gnm:Sheet></gnm:Sheets>\n"
        "</gnm:Workbook>\n")
    with open(path, "w", encoding="utf-8") as file:
        file.write(workbook)


def convert_gnumeric(inputs, folder, scratch):
    ssconvert = shutil.which("ssconvert")
    env = dict(os.environ, HOME=os.path.join(scratch, "home"), LC_ALL="C.UTF-8")
    # Gnumeric quotes every field that holds a space; Windows line ends as its
    # Windows build writes them.
    options = 'separator="\t" quoting-mode=auto format=raw charset=WINDOWS-1252 eol=windows'
    converted = {}
    for path in inputs:
        stem = os.path.splitext(os.path.basename(path))[0]
        workbook = os.path.join(folder, stem + ".gnumeric")
        with open(path, "rb") as file:
            gnumeric_workbook(file.read(), workbook)
        converted[path] = os.path.join(folder, stem + ".txt")
        require_success([ssconvert, "--export-type=Gnumeric_stf:stf_assistant",
                         "--export-options=" + options, workbook, converted[path]], env=env)
    return [("Gnumeric, text cells", converted)]


def convert_python(inputs, folder, scratch):
    converted = {}
    for path in inputs:
        target = os.path.join(folder, os.path.basename(path))
        with open(path, newline="", encoding="cp1252") as source:
            rows = list(csv.reader(source, dialect="excel-tab"))
        with open(target, "w", newline="", encoding="cp1252") as file:
            csv.writer(file, dialect="excel-tab").writerows(rows)
        converted[path] = target
    return [("Python csv, excel-tab", converted)]


CONVERTERS = {
    "libreoffice": convert_libreoffice,
    "gnumeric": convert_gnumeric,
    "python": convert_python,
}

# The program each converter runs, and the package that brings it.
REQUIRED_PROGRAMS = {
    "libreoffice": ("soffice", "LibreOffice Calc", "libreoffice-calc-nogui"),
    "gnumeric": ("ssconvert", "Gnumeric", "gnumeric"),
}


# ---- Patching and comparing ----

class Tool:
    def __init__(self, path):
        command = os.environ.get("TORVANE_COMMAND")
        self.command = shlex.split(command) if command else [path]

    def patch(self, game, stats, folder):
        """Patches a fresh copy of the game's executable; returns (status, output, executable)."""
        os.makedirs(folder)
        os.symlink(os.path.join(game, "data"), os.path.join(folder, "data"))
        shutil.copyfile(os.path.join(game, "game.exe"), os.path.join(folder, "game.exe"))
        shutil.copyfile(stats, os.path.join(folder, "stats.txt"))
        status, out, _ = run(self.command + ["game.exe", "stats.txt", "patch"], cwd=folder)
        with open(os.path.join(folder, "game.exe"), "rb") as file:
            return status, out, file.read()


def describe_difference(expected, actual):
    if len(expected) != len(actual):
        return f"the executable is {len(actual)} bytes long instead of {len(expected)}"
    offsets = [i for i in range(len(expected)) if expected[i] != actual[i]]
    shown = ", ".join(f"0x{i:x}: {expected[i]:02x} -> {actual[i]:02x}" for i in offsets[:8])
    return f"{len(offsets)} bytes differ ({shown}{', ...' if len(offsets) > 8 else ''})"


def output_diff(expected, actual):
    lines = difflib.unified_diff(expected.decode("latin-1").splitlines(),
                                 actual.decode("latin-1").splitlines(),
                                 "patch before the spreadsheet", "patch after it",
                                 lineterm="", n=1)
    return "\n".join(list(lines)[:20])


def write_inputs(tool, game_writer, work):
    """Writes each build's game folder and its two stats files; returns the
    stats files, each with the game folder that it belongs to."""
    games = {}
    stats_folder = os.path.join(work, "stats")
    os.makedirs(stats_folder)
    for tag, label, seed, content in BUILDS:
        game = os.path.join(work, tag)
        require_success([game_writer, game, label, str(seed)] + ([content] if content else []))
        require_success(tool.command + ["game.exe", "stats.txt", "make"], cwd=game)
        with open(os.path.join(game, "stats.txt"), "rb") as file:
            made = file.read()
        for kind, stats in (("made", made), ("edited", edited_stats(made))):
            path = os.path.join(stats_folder, f"{tag}-{kind}.txt")
            with open(path, "wb") as file:
                file.write(stats)
            games[path] = game
    return games


def patch_references(tool, games, work):
    """What the tool prints and writes for each stats file before any spreadsheet."""
    references = {}
    for path, game in games.items():
        name = os.path.basename(path)
        status, out, executable = tool.patch(game, path, os.path.join(work, "patched", name))
        if status != 0:
            raise Failure(f"patch of {name} before any spreadsheet ended with status {status}\n"
                          + out.decode("latin-1"))
        references[path] = (out, executable)
    for path in games:
        if path.endswith("-edited.txt"):
            if references[path][1] == references[path.replace("-edited", "-made")][1]:
                raise Failure(f"the edits of {os.path.basename(path)} changed nothing")
    return references


def compare(reference, patched):
    """The ways in which a patch after the spreadsheet went wrong, if any."""
    expected_out, expected = reference
    status, out, executable = patched
    problems = []
    if status != 0:
        problems.append(f"patch ended with status {status}")
    if executable != expected:
        problems.append(describe_difference(expected, executable))
    if out != expected_out:
        problems.append("the tool printed something else:\n" + output_diff(expected_out, out))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sheet", choices=sorted(CONVERTERS))
    parser.add_argument("--torvane", required=True)
    parser.add_argument("--game-writer", required=True)
    parser.add_argument("--scratch", required=True, help="profiles and files kept for a failure")
    args = parser.parse_args()
    if args.sheet in REQUIRED_PROGRAMS:
        program, name, package = REQUIRED_PROGRAMS[args.sheet]
        if shutil.which(program) is None:
            print(f"SKIPPED: {program} ({name}) is not installed; scripts/test installs {package}")
            return SKIPPED

    scratch = os.path.abspath(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    tool = Tool(os.path.abspath(args.torvane))
    failures = []
    checks = 0
    # Executables and description files live only in this temporary folder.
    with tempfile.TemporaryDirectory(prefix="torvane-spreadsheet-") as work:
        games = write_inputs(tool, os.path.abspath(args.game_writer), work)
        references = patch_references(tool, games, work)
        conversions = os.path.join(work, "converted")
        os.makedirs(conversions)
        variants = CONVERTERS[args.sheet](list(games), conversions, scratch)
        for index, (variant, converted) in enumerate(variants):
            for path, game in games.items():
                name = os.path.basename(path)
                patched = tool.patch(game, converted[path],
                                     os.path.join(work, "patched", str(index), name))
                problems = compare(references[path], patched)
                checks += 1
                if not problems:
                    print(f"ok  {variant}, {name}")
                    continue
                kept = os.path.join(scratch, "failed", str(index))
                os.makedirs(kept, exist_ok=True)
                shutil.copyfile(path, os.path.join(kept, name.replace(".txt", "-before.txt")))
                shutil.copyfile(converted[path],
                                os.path.join(kept, name.replace(".txt", "-after.txt")))
                failures.append(f"{variant}, {name}: " + "; ".join(problems)
                                + f"\n  stats files kept in {kept}")

    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL {failure}")
        sys.exit(1)
