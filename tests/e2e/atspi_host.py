#!/usr/bin/python3
"""sheetapp as a screen reader meets it: the real program with the real plug-in under Xvfb,
read through AT-SPI (the accessibility bus of its own session bus) and driven by the
keyboard (xdotool).

  dbus-run-session -- atspi_host.py --sheetapp BIN --plugins DIR --workbook X.xlsx --page P.html

Checks that the template tab and its buttons are found by role and name, that an AT-SPI
"Press" on the tab shows its buttons, that the buttons' descriptions are plain text, that
the task pane's page is there with its content and named after its title, and that F10,
F6 and Escape move the focus between the ribbon, the task pane and the sheet. Every wait
is a poll with a deadline; the whole run is bounded.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import atspi_tree  # noqa: E402

APP = "sheetapp"
TAB = "Zuzev Aredurad"
BUTTONS = ["Share Template", "Feedback"]
WAIT = 45.0  # seconds for any one thing to appear


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("PASS   : %s" % name)
        else:
            self.failed += 1
            print("FAIL!  : %s %s" % (name, detail))
        sys.stdout.flush()
        return ok


def showing(node):
    try:
        return "showing" in node.states()
    except Exception:  # gone meanwhile
        return False


def focused(app):
    """The role and name of what has the keyboard focus by its focused state. Qt marks
    the current tab of every tab bar focused, and the engine its documents: those are
    passed over (a tab bar with the focus is focused itself)."""
    out = []
    stack = [app]
    while stack:
        node = stack.pop()
        try:
            role = node.role
            if role == "web document":
                continue
            if role != "page tab" and "focused" in node.states():
                out.append((role, node.name))
            if "manages-descendants" not in node.states():
                stack.extend(reversed(node.children()))
        except Exception:  # gone meanwhile
            continue
    return out


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--sheetapp", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--workbook", required=True)
    parser.add_argument("--page", required=True, help="a page that opens a task pane")
    args = parser.parse_args(argv)
    if not shutil.which("xdotool"):
        print("xdotool is missing (scripts/install-deps)")
        return 1

    checks = Checks()
    tree = None
    run = tempfile.mkdtemp(prefix="atspi-host-")
    os.makedirs(os.path.join(run, "sheetapp"), mode=0o700)
    # As under a screen reader (the switch stands for its "on" in the bus's settings,
    # which this session does not touch); the host itself must open its pages to it.
    env = dict(os.environ, XDG_CONFIG_HOME=run, LANG="C.UTF-8",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", None)
    env.pop("QT_QPA_PLATFORM", None)
    stderr_path = os.path.join(run, "stderr.txt")

    def start():
        return subprocess.Popen(
            [args.sheetapp, "--plugins", args.plugins, "--load-js", args.page, args.workbook,
             "--quit-after", "150000"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(stderr_path, "w"))

    def stop(p):
        p.terminate()
        try:
            p.wait(15)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

    # Qt joins the accessibility bus as it appears: up before the bus (the reader's first
    # call starts it), sheetapp shows its tree every time; started while the bus is there
    # already it now and then never does (the old program as well). So the program first,
    # until it says it is ready, the reader after; and a start that does not show is made
    # again, twice at most.
    def ready():
        with open(stderr_path, errors="replace") as err:
            return "sheetapp: ready" in err.read() or proc.poll() is not None
    proc = None
    attempts = 3
    try:
        for attempt in range(attempts):
            proc = start()
            if tree is None:
                deadline = time.monotonic() + WAIT
                while not ready() and time.monotonic() < deadline:
                    time.sleep(0.05)
                tree = atspi_tree.Tree()
            app = tree.wait_for_app(APP, WAIT if attempt == attempts - 1 else 20.0)
            if app is not None:
                break
            print("sheetapp did not appear on the accessibility bus; starting it again")
            stop(proc)
            proc = None
        if not checks.check("sheetapp is on the accessibility bus", app is not None):
            return 1

        # The task pane's page: its content and its name. (First: until the page has moved
        # into the pane and closed its own window, the focus and the active window change.)
        title = None
        pane = tree.wait_for_node(APP, WAIT, role="frame", name="Task Pane")
        checks.check("task pane found", pane is not None)
        if pane is not None:
            document = tree.wait_for(lambda: tree.find(pane, role="web document"), WAIT)
            if checks.check("task pane shows a web document", document is not None):
                content = tree.wait_for(
                    lambda: tree.find(document, role="push button", name="Load again in the pane"),
                    WAIT)
                checks.check("page content found by name", content is not None)
                label = tree.wait_for(
                    lambda: tree.find(document, name_contains="in the task pane of the active"),
                    WAIT)
                checks.check("page text found", label is not None)
                title = document.name
                node = document.parent()
                checks.check("page's node named after its title",
                             title and node.name == title, "%r / %r" % (node.name, title))

        # The template tab, found and pressed as a screen reader user would.
        # (The task pane's tab is called so too: the ribbon's is looked for in the ribbon.)
        ribbon = tree.wait_for_node(APP, WAIT, role="filler", name="Ribbon")
        if not checks.check("ribbon found by name", ribbon is not None):
            return 1
        tab = tree.wait_for(lambda: tree.find(ribbon, role="page tab", name=TAB), WAIT)
        if not checks.check("template tab found by role and name", tab is not None):
            return 1
        checks.check("the tab can be pressed", "Press" in tab.actions())
        tab.do_action("Press")
        for name in BUTTONS:
            button = tree.wait_for(
                lambda: next((b for b in tree.find_all(ribbon, role="push button", name=name)
                              if showing(b)), None), WAIT)
            if checks.check("button %r shown after pressing the tab" % name, button is not None):
                description = button.description
                checks.check("button %r has a plain description" % name,
                             description and "<" not in description, repr(description))
                checks.check("button %r can be pressed" % name, "Press" in button.actions())
        home_open = [b for b in tree.find_all(ribbon, role="push button", name="Open")
                     if showing(b)]
        checks.check("Home's buttons are gone from the panel", not home_open)

        # Keys, through the X server as a person types them.
        window = subprocess.run(["xdotool", "search", "--name", " - sheetapp$"],
                                capture_output=True, text=True, timeout=10).stdout.split()
        if checks.check("main window found", bool(window)):
            subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], timeout=10,
                           stderr=subprocess.DEVNULL)

            def after(keys, expected_role, expected_name=None):
                subprocess.run(["xdotool", "key"] + keys.split(), timeout=10)

                def arrived():
                    return [f for f in focused(app) if f[0] == expected_role and (
                        expected_name is None or f[1] == expected_name)]
                got = tree.wait_for(arrived, 10.0)
                checks.check("%s: focus on %s %s" % (keys, expected_role, expected_name or ""),
                             bool(got), "(focused: %r)" % (focused(app),))

            after("Escape", "frame", os.path.basename(args.workbook))
            after("F10", "page tab list")
            after("Down", "push button", BUTTONS[0])
            after("Right", "push button", BUTTONS[1])
            after("Escape", "frame", os.path.basename(args.workbook))
            after("F6", "page tab list")
            after("F6", "filler", title)  # the task pane's page
            after("F6", "frame", os.path.basename(args.workbook))
    finally:
        if proc is not None:
            stop(proc)
        if checks.failed and os.path.exists(stderr_path):
            with open(stderr_path) as err:
                print("sheetapp's stderr:\n" + err.read()[-4000:])
        shutil.rmtree(run, ignore_errors=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
