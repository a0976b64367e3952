#!/usr/bin/python3
"""Reads the AT-SPI accessibility tree of running programs, as a screen reader sees it.

A small client of the AT-SPI D-Bus interfaces (python3-dbus only): it asks the registry
and each program directly, with no cache in between, so what it prints is what the
program answers at that moment.

Run it with Debian's python3 (/usr/bin/python3, which has python3-dbus) inside the
session bus of the programs under test (dbus-run-session), with at-spi2-core installed:

  atspi_tree.py enable | disable            # tell toolkits that an assistive tool listens
                                            # (or no longer does)
  atspi_tree.py apps                        # names of the programs on the accessibility bus
  atspi_tree.py dump [--app NAME] [--depth N] [--timeout S] [--descendants]
                                            # the tree as JSON: role, name, description,
                                            # states, actions, text, children (a table's
                                            # cells only with --descendants)
  atspi_tree.py find --app NAME [--role R] [--name N] [--timeout S]
                                            # the first node that matches (JSON), polled
  atspi_tree.py press --app NAME [--role R] --name N [--action A] [--timeout S]
                                            # runs an action ("Press" by default) of it

As a module: enable(), Tree(), Tree.apps(), Tree.dump(node), Tree.find(...),
Tree.wait_for(...), Tree.do_action(node, name).

Qt programs expose their tree only while the bus says an assistive tool is on, as they
read it when they start: start them with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (nothing then
depends on the settings the bus keeps, which enable() changes), and start them before the
first Tree(): Qt 5.15 joins a bus that appears after it reliably, one that is there when
it starts only now and then.
"""

import argparse
import json
import sys
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
ACTION = "org.a11y.atspi.Action"
TEXT = "org.a11y.atspi.Text"
COMPONENT = "org.a11y.atspi.Component"
PROPS = "org.freedesktop.DBus.Properties"
REGISTRY = "org.a11y.atspi.Registry"
ROOT = "/org/a11y/atspi/accessible/root"
NULL_PATH = "/org/a11y/atspi/null"

# AtspiStateType, in its order: bit i of the state set is STATES[i].
STATES = [
    "invalid", "active", "armed", "busy", "checked", "collapsed", "defunct", "editable",
    "enabled", "expandable", "expanded", "focusable", "focused", "has-tooltip", "horizontal",
    "iconified", "modal", "multi-line", "multiselectable", "opaque", "pressed", "resizable",
    "selectable", "selected", "sensitive", "showing", "single-line", "stale", "transient",
    "vertical", "visible", "manages-descendants", "indeterminate", "required", "truncated",
    "animated", "invalid-entry", "supports-autocompletion", "selectable-text", "is-default",
    "visited", "checkable", "has-popup", "read-only",
]

# A program that hangs must not hang the reader: every call has a deadline.
CALL_TIMEOUT = 5.0


def enable(session_bus=None, on=True, timeout=10.0):
    """Says on the session bus that an assistive tool is on (or off), as a screen reader
    does, waits until the bus answers so, and starts the registry. The bus keeps this in
    the user's settings (dconf, under $XDG_CONFIG_HOME): tests give the session a
    configuration folder of its own. A Qt program reads it once, when it starts; one
    started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 needs none of this."""
    bus = session_bus or dbus.SessionBus()
    launcher = bus.get_object("org.a11y.Bus", "/org/a11y/bus")
    props = dbus.Interface(launcher, PROPS)
    for key in ("IsEnabled", "ScreenReaderEnabled"):
        props.Set("org.a11y.Status", key, dbus.Boolean(on), timeout=CALL_TIMEOUT)
    # The settings are written behind the bus's back: read until they say so.
    deadline = time.monotonic() + timeout
    while bool(props.Get("org.a11y.Status", "ScreenReaderEnabled",
                         timeout=CALL_TIMEOUT)) != on and time.monotonic() < deadline:
        time.sleep(0.05)
    if on:
        Tree(bus).desktop().children()


def a11y_bus(session_bus=None):
    """The accessibility bus of this session (at-spi-bus-launcher starts on demand)."""
    bus = session_bus or dbus.SessionBus()
    launcher = bus.get_object("org.a11y.Bus", "/org/a11y/bus")
    address = dbus.Interface(launcher, "org.a11y.Bus").GetAddress(timeout=CALL_TIMEOUT)
    return dbus.bus.BusConnection(str(address))


class Node:
    """One accessible object: a bus name and an object path."""

    def __init__(self, tree, bus_name, path):
        self.tree = tree
        self.bus_name = str(bus_name)
        self.path = str(path)

    def __repr__(self):
        return "Node(%s %s)" % (self.bus_name, self.path)

    def __eq__(self, other):
        return (self.bus_name, self.path) == (other.bus_name, other.path)

    def __hash__(self):
        return hash((self.bus_name, self.path))

    def _obj(self):
        return self.tree.bus.get_object(self.bus_name, self.path, introspect=False)

    def _call(self, interface, method, *args):
        return getattr(dbus.Interface(self._obj(), interface), method)(
            *args, timeout=CALL_TIMEOUT)

    def _prop(self, interface, name):
        return dbus.Interface(self._obj(), PROPS).Get(interface, name, timeout=CALL_TIMEOUT)

    def is_null(self):
        return self.path == NULL_PATH

    @property
    def name(self):
        return str(self._prop(ACCESSIBLE, "Name"))

    @property
    def description(self):
        return str(self._prop(ACCESSIBLE, "Description"))

    @property
    def role(self):
        return str(self._call(ACCESSIBLE, "GetRoleName"))

    def states(self):
        words = self._call(ACCESSIBLE, "GetState")
        out = []
        for index, word in enumerate(words):
            for bit in range(32):
                if int(word) & (1 << bit):
                    i = index * 32 + bit
                    out.append(STATES[i] if i < len(STATES) else "state-%d" % i)
        return out

    def interfaces(self):
        return [str(i) for i in self._call(ACCESSIBLE, "GetInterfaces")]

    def children(self):
        return [Node(self.tree, n, p) for n, p in self._call(ACCESSIBLE, "GetChildren")
                if str(p) != NULL_PATH]

    def parent(self):
        n, p = self._prop(ACCESSIBLE, "Parent")
        return Node(self.tree, n, p)

    def index_in_parent(self):
        return int(self._call(ACCESSIBLE, "GetIndexInParent"))

    def actions(self):
        if ACTION not in self.interfaces():
            return []
        return [str(a[0]) for a in self._call(ACTION, "GetActions")]

    def do_action(self, name):
        """Runs the action called name; False when the node has no such action."""
        names = self.actions()
        if name not in names:
            return False
        return bool(self._call(ACTION, "DoAction", dbus.Int32(names.index(name))))

    def text(self):
        """The node's text (Text interface), None without one."""
        if TEXT not in self.interfaces():
            return None
        return str(self._call(TEXT, "GetText", dbus.Int32(0), dbus.Int32(-1)))

    def extents(self):
        """x, y, width, height on the screen, None without a Component interface."""
        if COMPONENT not in self.interfaces():
            return None
        x, y, w, h = self._call(COMPONENT, "GetExtents", dbus.UInt32(0))
        return [int(x), int(y), int(w), int(h)]

    def grab_focus(self):
        return bool(self._call(COMPONENT, "GrabFocus"))


class Tree:
    """The accessibility tree of the programs on this session's accessibility bus."""

    def __init__(self, session_bus=None):
        self.bus = a11y_bus(session_bus)

    def desktop(self):
        return Node(self, REGISTRY, ROOT)

    def apps(self):
        """The programs on the bus: those the registry lists, and any other whose root
        answers as an application (a program can be on the bus before, or without, the
        registry listing it)."""
        found = []
        try:
            found = self.desktop().children()
        except dbus.DBusException:
            pass
        daemon = dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                "org.freedesktop.DBus")
        known = {n.bus_name for n in found}
        own = self.bus.get_unique_name()
        for name in daemon.ListNames(timeout=CALL_TIMEOUT):
            name = str(name)
            if not name.startswith(":") or name in known or name == own:
                continue
            node = Node(self, name, ROOT)
            try:
                if node.role == "application":
                    found.append(node)
            except dbus.DBusException:
                continue  # not an accessible program (the registry, a reader like us)
        return found

    def app(self, name):
        """The program called name (its application name), None when not there."""
        for app in self.apps():
            try:
                if app.name == name:
                    return app
            except dbus.DBusException:
                continue  # gone meanwhile
        return None

    def walk(self, node, depth=64, descendants=False):
        """Every node below node (node included), depth first, in the children's order.
        The items of a node that manages its descendants (a table's cells, thousands of
        them) are left out unless descendants is true, as screen readers leave them."""
        stack = [(node, 0)]
        seen = set()
        while stack:
            current, level = stack.pop()
            if current in seen:
                continue  # a tree that points back at itself
            seen.add(current)
            yield current
            if level >= depth:
                continue
            try:
                if not descendants and "manages-descendants" in current.states():
                    continue
                kids = current.children()
            except dbus.DBusException:
                continue
            for kid in reversed(kids):
                stack.append((kid, level + 1))

    def dump(self, node, depth=64, descendants=False):
        """node and what is below it as plain data (lists and dicts), for JSON; the items
        of a node that manages its descendants only with descendants true."""
        def one(n, level):
            out = {}
            try:
                out["role"] = n.role
                out["name"] = n.name
                description = n.description
                if description:
                    out["description"] = description
                out["states"] = n.states()
                actions = n.actions()
                if actions:
                    out["actions"] = actions
                text = n.text()
                if text is not None and text != out["name"]:
                    out["text"] = text
                kids = []
                if level < depth and (descendants or "manages-descendants" not in out["states"]):
                    kids = n.children()
            except dbus.DBusException as e:
                out["error"] = e.get_dbus_name()
                kids = []
            if kids:
                out["children"] = [one(k, level + 1) for k in kids]
            return out
        return one(node, 0)

    @staticmethod
    def matches(node, role=None, name=None, name_contains=None, states=()):
        try:
            if role is not None and node.role != role:
                return False
            if name is not None and node.name != name:
                return False
            if name_contains is not None and name_contains not in node.name:
                return False
            if states and not set(states) <= set(node.states()):
                return False
            return True
        except dbus.DBusException:
            return False

    def find_all(self, root, **criteria):
        return [n for n in self.walk(root) if self.matches(n, **criteria)]

    def find(self, root, **criteria):
        for n in self.walk(root):
            if self.matches(n, **criteria):
                return n
        return None

    def wait_for(self, predicate, timeout=30.0, interval=0.1):
        """Polls predicate() until it answers something true, then returns that; None when
        timeout seconds pass first. D-Bus errors (a program still starting) count as no."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = predicate()
                if value:
                    return value
            except dbus.DBusException:
                pass
            if time.monotonic() >= deadline:
                return None
            time.sleep(interval)

    def wait_for_app(self, name, timeout=30.0):
        return self.wait_for(lambda: self.app(name), timeout)

    def wait_for_node(self, app_name, timeout=30.0, **criteria):
        def look():
            app = self.app(app_name)
            return self.find(app, **criteria) if app else None
        return self.wait_for(look, timeout)


def main(argv):
    parser = argparse.ArgumentParser(description="Reads the AT-SPI tree as JSON.")
    parser.add_argument("command", choices=["enable", "disable", "apps", "dump", "find", "press"])
    parser.add_argument("--app", help="application name (e.g. sheetapp)")
    parser.add_argument("--role", help='role name as AT-SPI reports it ("push button")')
    parser.add_argument("--name", help="accessible name, exactly")
    parser.add_argument("--action", default="Press", help="action name for press")
    parser.add_argument("--depth", type=int, default=64)
    parser.add_argument("--descendants", action="store_true",
                        help="also the items of tables and lists that manage their descendants")
    parser.add_argument("--timeout", type=float, default=0.0,
                        help="seconds to wait for the app or node to appear")
    args = parser.parse_args(argv)

    if args.command in ("enable", "disable"):
        enable(on=args.command == "enable")
        return 0
    tree = Tree()
    if args.command == "apps":
        names = []
        for app in tree.apps():
            try:
                names.append(app.name)
            except dbus.DBusException:
                pass
        json.dump(names, sys.stdout, ensure_ascii=False, indent=1)
        print()
        return 0
    if args.command == "dump":
        if args.app:
            root = tree.wait_for_app(args.app, args.timeout)
            if root is None:
                print("atspi_tree: no application %r" % args.app, file=sys.stderr)
                return 1
        else:
            root = tree.desktop()
        json.dump(tree.dump(root, args.depth, args.descendants), sys.stdout, ensure_ascii=False,
                  indent=1)
        print()
        return 0
    if not args.app:
        parser.error("--app is needed")
    criteria = {k: v for k, v in (("role", args.role), ("name", args.name)) if v is not None}
    node = tree.wait_for_node(args.app, args.timeout, **criteria)
    if node is None:
        print("atspi_tree: nothing matched %r in %r" % (criteria, args.app), file=sys.stderr)
        return 1
    if args.command == "find":
        json.dump(tree.dump(node, 0), sys.stdout, ensure_ascii=False, indent=1)
        print()
        return 0
    if not node.do_action(args.action):
        print("atspi_tree: %r has no action %r" % (criteria, args.action), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
