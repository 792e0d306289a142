#!/usr/bin/env python3
"""Copies blocks of a stats file in LibreOffice Calc and writes what Calc put
on the clipboard as plain text: the bytes a modder's paste hands the page.

    calc_copy.py STATS FIRST_ROW FIRST_COLUMN LAST_ROW LAST_COLUMN OUT [...]

Rows and columns count from 0, as Calc's cell positions do; each group of
five after STATS names one block and the file its text goes to (UTF-8).
Calc opens STATS as a tab-separated text file, `"` as the text delimiter,
Windows-1252. It runs headless, the document hidden: the Calc-only install
has no screen to show a view on and ends when asked to.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

# Tab (9), `"` (34), character set 1 (Windows-1252), from line 1, standard columns.
TEXT_FILTER_OPTIONS = "9,34,1,1,"
START_SECONDS = 120


def prop(name, value):
    return PropertyValue(Name=name, Value=value)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, office):
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    deadline = time.monotonic() + START_SECONDS
    # Polls until the office listens, or has ended: its start has no signal to wait on.
    while True:
        try:
            return resolver.resolve(
                f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
        except NoConnectException:
            if office.poll() is not None:
                raise SystemExit(f"soffice ended with status {office.returncode} before it listened")
            if time.monotonic() > deadline:
                raise SystemExit(f"soffice did not listen within {START_SECONDS} s")
            time.sleep(0.2)


def clipboard_text(context):
    clipboard = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.datatransfer.clipboard.SystemClipboard", context)
    contents = clipboard.getContents()
    for flavor in contents.getTransferDataFlavors():
        if flavor.MimeType.startswith("text/plain;charset=utf-16"):
            return contents.getTransferData(flavor)
    raise SystemExit("the clipboard holds no plain text: "
                     + ", ".join(f.MimeType for f in contents.getTransferDataFlavors()))


def main(argv):
    if len(argv) < 7 or (len(argv) - 2) % 5:
        raise SystemExit(__doc__)
    stats, blocks = os.path.abspath(argv[1]), argv[2:]
    scratch = tempfile.mkdtemp(prefix="calc-copy-")
    # The Calc-only install takes a .txt for Writer's and opens nothing: the
    # same bytes under a .csv name reach the text import and its options.
    opened = os.path.join(scratch, "stats.csv")
    shutil.copyfile(stats, opened)
    profile = os.path.join(scratch, "profile")
    port = free_port()
    office = subprocess.Popen(
        [shutil.which("soffice") or "soffice", "--headless", "--norestore",
         f"-env:UserInstallation=file://{profile}", f"--accept=socket,host=127.0.0.1,port={port};urp;"],
        env=dict(os.environ, HOME=scratch), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        context = connect(port, office)
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        dispatcher = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.DispatchHelper", context)
        document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(opened), "_blank", 0, (
            prop("FilterName", "Text - txt - csv (StarCalc)"),
            prop("FilterOptions", TEXT_FILTER_OPTIONS), prop("Hidden", True)))
        if document is None:
            raise SystemExit(f"Calc did not open {stats}")
        controller = document.getCurrentController()
        sheet = document.getSheets().getByIndex(0)
        for i in range(0, len(blocks), 5):
            first_row, first_column, last_row, last_column = (int(n) for n in blocks[i:i + 4])
            controller.select(sheet.getCellRangeByPosition(first_column, first_row, last_column, last_row))
            dispatcher.executeDispatch(controller.getFrame(), ".uno:Copy", "", 0, ())
            with open(blocks[i + 4], "w", encoding="utf-8", newline="") as out:
                out.write(clipboard_text(context))
        document.close(True)
        desktop.terminate()
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
