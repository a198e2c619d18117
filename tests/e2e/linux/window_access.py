#!/usr/bin/python3
"""The Linux window as a screen reader reads it: the tree Qt publishes on the
accessibility bus (AT-SPI), read with pyatspi as Orca reads it, and a whole
export done with keys alone (xdotool), its progress followed through the same
tree. Run by window_access_under_x.sh on an X server and a session bus of its
own; prints the tree it read. Exit 0 when everything read as it should."""

import os
import subprocess
import sys
import time

# Imported once the accessibility bus is up (it connects on import).
pyatspi = None

TITLE = "Трассант: Модуль выгрузки треков v.1.0"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(get, seconds=60):
    """The first true value get() gives within the bounds (a hang's, not a
    measure of speed), or None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = get()
        except Exception:  # the tree changes under the reader
            value = None
        if value:
            return value
        time.sleep(0.2)
    return None


def states(acc):
    acc.clearCache()  # the state as the program says it now
    s = acc.getState()
    return {name for name, st in (("checkable", pyatspi.STATE_CHECKABLE),
                                  ("checked", pyatspi.STATE_CHECKED),
                                  ("focused", pyatspi.STATE_FOCUSED),
                                  ("selected", pyatspi.STATE_SELECTED),
                                  ("enabled", pyatspi.STATE_ENABLED))
            if s.contains(st)}


def walk(acc, depth=0, lines=None):
    lines = [] if lines is None else lines
    marks = sorted(states(acc) - {"enabled"})
    if "enabled" not in states(acc):
        marks.append("disabled")
    text = "  " * depth + acc.getRoleName() + ' "' + acc.name + '"'
    if acc.description:
        text += ' (' + acc.description + ')'
    if marks:
        text += " [" + ",".join(marks) + "]"
    lines.append(text)
    for child in acc:
        if child is not None:
            walk(child, depth + 1, lines)
    return lines


def find(acc, match):
    if match(acc):
        return acc
    for child in acc:
        if child is None:
            continue
        found = find(child, match)
        if found:
            return found
    return None


def frame():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == TITLE:
                return window
    return None


def named(window, role, name):
    return find(window, lambda a: a.getRole() == role and a.name == name)


def labelled(window, role, label):
    """The control of the role that the label names (Qt on Linux names a
    combo box by its value and by what labels it, its group box)."""
    def by(acc):
        if acc.getRole() != role:
            return False
        for relation in acc.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    if relation.getTarget(i).name == label:
                        return True
        return False
    return find(window, by)


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(0.15)


def main():
    program = sys.argv[1]
    folder = os.path.dirname(program)
    global pyatspi
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owned = wait_for(lambda: b"boolean true" in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
        capture_output=True).stdout, 20)
    check(owned is not None, "the accessibility bus is up")
    import pyatspi as reader
    pyatspi = reader
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    window_log = open(os.path.join(folder, "window.log"), "w")
    module = subprocess.Popen([program], cwd=folder, env=env, stdout=window_log, stderr=window_log)
    try:
        window = wait_for(frame)
        check(window is not None, "the window is on the accessibility bus")
        if window is None:
            return 1
        cars = wait_for(lambda: (lambda l: l if l is not None and l.childCount > 0 else None)(
            named(window, pyatspi.ROLE_LIST, "Список ТС")))
        check(cars is not None, 'the list "Список ТС" with its rows')
        if cars is None:
            return 1
        print("\n".join(walk(window)), flush=True)

        rows = [cars[i] for i in range(cars.childCount)]
        headers = [r for r in rows if r.name.startswith("Группа ")]
        vehicles = [r for r in rows if not r.name.startswith("Группа ")]
        check(len(headers) >= 2 and len(vehicles) >= 2, "headers and vehicles among the rows")
        check(all("checkable" not in states(h) and h.description for h in headers),
              "headers: no check, a description of what activating them does")
        # (Qt 6.4's bridge publishes a row's "checked", not its "checkable".)
        check(all("checked" not in states(v) and not v.description for v in vehicles),
              "vehicles: by their text, unticked")
        check(all(r.getRole() == pyatspi.ROLE_LIST_ITEM for r in rows), "every row a list item")
        combo = labelled(window, pyatspi.ROLE_COMBO_BOX, "Выбор периода")
        check(combo is not None and combo.name == "Произвольный",
              'the period\'s list, labelled "Выбор периода", says "Произвольный"')
        for role, name in ((pyatspi.ROLE_SPIN_BUTTON, "Начало периода, дата"),
                           (pyatspi.ROLE_SPIN_BUTTON, "Начало периода, время"),
                           (pyatspi.ROLE_SPIN_BUTTON, "Конец периода, дата"),
                           (pyatspi.ROLE_SPIN_BUTTON, "Конец периода, время"),
                           (pyatspi.ROLE_CHECK_BOX, "Разбивать на рейсы"),
                           (pyatspi.ROLE_RADIO_BUTTON, "Формат файлов PLT"),
                           (pyatspi.ROLE_RADIO_BUTTON, "Формат файлов KML"),
                           (pyatspi.ROLE_PUSH_BUTTON, "Выгрузить"),
                           (pyatspi.ROLE_PROGRESS_BAR, "Выгрузка ТС"),
                           (pyatspi.ROLE_PROGRESS_BAR, "Выполнено")):
            check(named(window, role, name) is not None, "%s \"%s\"" % (pyatspi.Role(role), name))

        # ---- A whole export with the keyboard alone ---------------------------
        wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                              "Модуль выгрузки треков"], capture_output=True, text=True,
                             check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
        check(wait_for(lambda: "focused" in states(combo), 10) is not None,
              "the period's list has the focus at start")
        # The preset "За предыдущюю неделю" (five down), then the trips box.
        keys("Down", "Down", "Down", "Down", "Down")
        check(wait_for(lambda: combo.name == "За предыдущюю неделю", 5) is not None,
              "Down picked \"За предыдущюю неделю\"")
        keys("Tab", "Tab", "Tab", "Tab", "Tab", "space")
        trips = named(window, pyatspi.ROLE_CHECK_BOX, "Разбивать на рейсы")
        check(wait_for(lambda: "checked" in states(trips), 5) is not None,
              "Space ticked \"Разбивать на рейсы\"")
        # Tab past "О программе" to the list, whose first row, a header, has
        # the focus; the space bar on it ticks its group, as a click does.
        keys("Tab", "Tab")
        check(wait_for(lambda: "focused" in states(cars), 5) is not None, "Tab reached the list")
        keys("space")
        first_group = []
        for r in rows[1:]:
            if r.name.startswith("Группа "):
                break
            first_group.append(r)
        check(wait_for(lambda: all("checked" in states(v) for v in first_group), 5) is not None,
              "the first group ticked by the keys (%d vehicles)" % len(first_group))
        check(not any("checked" in states(r) for r in rows[len(first_group) + 1:]) and
              "checked" not in states(rows[0]), "nothing else ticked, the header no check")
        # The format: KML.
        keys("Tab", "Right")
        kml = named(window, pyatspi.ROLE_RADIO_BUTTON, "Формат файлов KML")
        check(wait_for(lambda: "checked" in states(kml), 5) is not None, "Right chose KML")
        # "Выгрузить", and the run's end.
        keys("Tab")
        button = named(window, pyatspi.ROLE_PUSH_BUTTON, "Выгрузить")
        check(wait_for(lambda: "focused" in states(button), 5) is not None,
              "Tab reached \"Выгрузить\"")
        keys("space")
        check(wait_for(lambda: button.name == "Отмена", 20) is not None,
              "Space started the run (\"Отмена\")")
        kml_folder = os.path.join(folder, "kml")
        check(wait_for(lambda: button.name == "Выгрузить" and "enabled" in states(cars), 120)
              is not None, "the run ended")
        written = sorted(os.listdir(kml_folder)) if os.path.isdir(kml_folder) else []
        check(len(written) > 0, "the run wrote KML files: %s" % ", ".join(written[:3]))
        # Again, and "Отмена" with the space bar.
        keys("space")
        check(wait_for(lambda: button.name == "Отмена", 20) is not None, "a second run started")
        keys("space")
        check(wait_for(lambda: button.name == "Выгрузить" and "enabled" in states(cars), 30)
              is not None, "Space on \"Отмена\" ended it and the window is idle")
        print("\n".join(walk(find(window, lambda a: a.getRole() == pyatspi.ROLE_PROGRESS_BAR)
                             or window)), flush=True)
    finally:
        module.terminate()
        try:
            module.wait(10)
        except subprocess.TimeoutExpired:
            module.kill()
        launcher.terminate()
        launcher.wait(10)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
