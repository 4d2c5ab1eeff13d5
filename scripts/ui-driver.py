#!/usr/bin/python3
"""Drives Tavrel or Kormund from outside, as a user does, on an X display (Xvfb).

It finds the controls the way a screen reader does (the accessibility bus: names, roles, texts on
the screen) and presses them the way a user does (pointer clicks through the X server's XTest
extension, so the program gets them as it gets a mouse). It prints each update-log line and each
status text as it appears, saves a screenshot of each step into the folder it is given, and exits
with the result of the run. A screenshot is saved by a process of its own, so the texts go on being
read meanwhile (UI_DRIVER_SHOT_DELAY=s, for the tests, makes each screenshot s seconds slower). A
text is printed only while its label is showing, and when a label shows with a text not yet printed.
With UI_DRIVER_GATE=FILE it appends "memory M" to FILE once it has printed the status of Kormund's
transfer to memory M (15: the DSP program), for a simulated board that waits for it.

  ui-driver.py tavrel  SHOTS LOG      Connect, UPDATE, the closing box; LOG is Tavrel's update log
  ui-driver.py kormund SHOTS          USB, Update, the transfer, the closing box, then the close icon
  ui-driver.py kormund-ends SHOTS     the same up to the closing box, then waits for Kormund to end
  ui-driver.py handover SHOTS LOG     Tavrel's Connect hands over to Kormund, then Kormund's road
  ui-driver.py steps SHOTS LOG APP STEP...
                                      takes each STEP in turn in the program APP's windows, prints
                                      "READY" and waits for APP to end (an end signal sent meanwhile):
                                      press=NAME (a button; NAME* one whose name starts with NAME,
                                      NAME*N the button N times), button=NAME (a button that shows,
                                      not pressed; NAME* as for press), box=TEXT (a box or dialog whose title or
                                      texts hold TEXT), answer=NAME (a button of the box on the
                                      screen), label=PREFIX (a text that starts with PREFIX),
                                      activate (a click at the top of the first window, which a
                                      display without a window manager needs to activate it),
                                      mark=TEXT (prints TEXT), wait=PATH (until the file PATH is
                                      there: the test has done its part)

Exit status 0 when the road reached its end, 1 when it did not (the reason is printed).
"""
import locale
import os
import re
import select
import struct
import subprocess
import sys
import time
import zlib

import pyatspi
from gi.repository import GLib
from Xlib import X, display
from Xlib.ext import xtest

# Seconds a step of the road may go without a sign of progress (a new log line, a new status text,
# a progress bar that moved): a loaded machine may take longer over a step, a stuck one shows nothing.
STEP_TIMEOUT = 90
STEP_LIMIT = 900  # seconds for one step whatever moves: a program that only ever moves still ends the road
LOOK_INTERVAL = 1.0  # seconds between two walks of the whole window tree for the status labels
POLL_PAUSE = 0.3  # seconds of reading the status labels between two looks for a control or a box
READS_PER_LOOK = 20  # objects of a walk of the window tree between two reads of the status labels
SHOT_LIMIT = 120  # seconds a screenshot may take


class Failed(Exception):
    pass


class Driver:
    def __init__(self, shots, log_path=None):
        self.shots = shots
        self.log_path = log_path
        self.log_pos = 0
        self.step = 0
        self.seen_texts = {}
        self.display = display.Display()
        # The log is written in the user's locale (its day and month names) as the program runs here.
        locale.setlocale(locale.LC_ALL, "")
        self.log_encoding = locale.getpreferredencoding(False)
        # The status labels found on the screen at the last look (those empty or showing a status
        # text): between two looks only their texts are read, again and again, so that a status
        # text that lasts a moment is not missed.
        self.watched = []
        self.bars = {}  # the progress bars found at the last look, with the value last read
        self.last_look = 0.0
        self.last_progress = time.time()
        self.saving = []  # the screenshots being saved: (process, file, when it started)
        os.makedirs(shots, exist_ok=True)
        self.gate = os.environ.get("UI_DRIVER_GATE")
        # A label whose text changes, or that shows, says so on the accessibility bus (the event names
        # the label, not the text): it is read at once, also where it is not among the labels of the
        # last look. Events are taken between the reads of a walk too, not only in the pauses.
        self.events = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(self.name_changed, "object:property-change:accessible-name")
        pyatspi.Registry.registerEventListener(self.shown, "object:state-changed:showing")

    def name_changed(self, event):
        try:
            acc = event.source
            acc.clearCache()
            text = acc.name
            if self.new(text) and acc.getRoleName() == "label":
                self.note(text, acc)
        except Exception:
            return

    def shown(self, event):
        try:
            acc = event.source
            if event.detail1 != 1 or acc.getRoleName() != "label":
                return  # a window's labels are found at the next look
            acc.clearCache()
            self.note(acc.name, acc)
        except Exception:
            return

    def dispatch(self):
        while self.events.pending():
            self.events.iteration(False)

    def pause(self, seconds):
        """Waits, reading the watched labels' texts meanwhile."""
        end = time.time() + seconds
        while True:
            self.dispatch()
            for acc in self.watched:
                try:
                    acc.clearCache()  # the name as the program shows it now, not as first read
                    self.note(acc.name, acc)
                except Exception:
                    continue
            for acc, value in list(self.bars.items()):
                try:
                    now = acc.queryValue().currentValue
                except Exception:
                    continue
                self.bars[acc] = now
                if value is not None and now != value:
                    self.last_progress = time.time()
            self.saved()
            if time.time() >= end:
                return
            time.sleep(0.01)

    def saw(self, prefix):
        """True once a status text that starts with prefix was read (the looks and the reads between)."""
        return any(t.startswith(prefix) for t in self.seen_texts)

    def new(self, text):
        return bool(text) and self.watch(text) and text not in self.seen_texts

    def note(self, text, acc):
        """Prints a status text not printed before, if its label acc is showing: a hidden label's
        text is printed when the label shows."""
        if not self.new(text) or not self.showing(acc):
            return
        self.seen_texts[text] = True
        self.last_progress = time.time()
        print("status: " + text, flush=True)
        self.open_gate(text)

    def open_gate(self, text):
        """Tells the board waiting on the gate file that the status of a memory's transfer was read."""
        m = re.match(r"Sending DATA\.\.\. (?:to Memory (\d+)|(DSP Program))", text)
        if not self.gate or not m:
            return
        with open(self.gate, "a") as f:
            f.write("memory %s\n" % (m.group(1) or "15"))

    # ---- what a screen reader sees ----

    def app(self, name):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == name:
                    return a
            except Exception:
                continue  # an application that ended while the list was read (Tavrel at the hand-over)
        return None

    @staticmethod
    def showing(acc):
        try:
            return acc.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def walk(self, acc, depth=0):
        """Every showing object under acc."""
        if acc is None or depth > 12:
            return
        try:
            n = acc.childCount
        except Exception:
            return
        for i in range(n):
            self.dispatch()
            try:
                c = acc.getChildAtIndex(i)
            except Exception:
                continue
            if c is None or not self.showing(c):
                continue
            yield c
            yield from self.walk(c, depth + 1)

    def find(self, app, role, name=None, prefix=None):
        for c in self.walk(app):
            try:
                if c.getRoleName() != role:
                    continue
                if name is not None or prefix is not None:
                    c.clearCache()  # the name as the program shows it now
                if name is not None and c.name != name:
                    continue
                if prefix is not None and not (c.name or "").startswith(prefix):
                    continue
                return c
            except Exception:
                continue
        return None

    def dialog(self, app):
        """The message box on the screen: (its text, its buttons), or None. A box is a window of its
        own, so only the program's windows are looked at, not everything inside them."""
        for i in range(app.childCount):
            try:
                c = app.getChildAtIndex(i)
                if c is None or not self.showing(c) or c.getRoleName() not in ("dialog", "alert"):
                    continue
                labels = [l for l in self.walk(c) if l.getRoleName() == "label"]
                for l in labels:
                    l.clearCache()  # a box at the place of an earlier one has its own text
                texts = [l.name for l in labels if l.name]
                buttons = [b for b in self.walk(c) if b.getRoleName() == "push button"]
                if buttons:
                    return " ".join(texts), buttons
            except Exception:
                continue
        return None

    # ---- what a user does ----

    def click(self, acc):
        x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        cx, cy = x + w // 2, y + h // 2
        xtest.fake_input(self.display, X.MotionNotify, x=cx, y=cy)
        self.display.sync()
        time.sleep(0.05)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        self.display.sync()
        time.sleep(0.05)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def screenshot(self, what):
        """Saves the screen as it is now by a process of its own: once that has the picture, the road
        goes on while it writes the file, and the texts are read on all the while."""
        self.step += 1
        name = os.path.join(self.shots, "%02d-%s.png" % (self.step, what))
        proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "screenshot", name],
                                stdout=subprocess.PIPE)
        started = time.time()
        while proc.poll() is None and time.time() - started < SHOT_LIMIT:
            if select.select([proc.stdout], [], [], 0)[0]:
                proc.stdout.readline()  # it has the picture
                break
            self.pause(0.01)
        self.saving.append((proc, name, started))

    def saved(self):
        """Reports the screenshots saved since the last call."""
        for entry in list(self.saving):
            proc, name, started = entry
            rc = proc.poll()
            if rc is None and time.time() - started < SHOT_LIMIT:
                continue
            if rc is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
            self.saving.remove(entry)
            if rc == 0:
                print("  [screenshot %s]" % name, flush=True)
            else:
                print("  [screenshot %s not saved]" % name, flush=True)

    def all_saved(self):
        while self.saving:
            self.pause(0.05)

    # ---- what the program says ----

    def report(self, app):
        """Prints new update-log lines and changed status texts."""
        if self.log_path and os.path.exists(self.log_path):
            with open(self.log_path, "rb") as f:
                f.seek(self.log_pos)
                chunk = f.read()
            if b"\n" in chunk:
                complete = chunk[: chunk.rindex(b"\n") + 1]
                self.log_pos += len(complete)
                for line in complete.splitlines():
                    print("log: " + self.decode(line), flush=True)
                self.last_progress = time.time()
        if app is None:
            return
        if time.time() - self.last_look >= LOOK_INTERVAL or not self.watched:
            watched, bars = [], {}
            for n, acc in enumerate(self.walk(app)):
                if n % READS_PER_LOOK == READS_PER_LOOK - 1:
                    self.pause(0)  # a walk takes a while: the labels of the last look are read on
                try:
                    role = acc.getRoleName()
                    if role == "label" and (not acc.name or self.watch(acc.name)):
                        watched.append(acc)
                    elif role == "progress bar":
                        bars[acc] = self.bars.get(acc)
                except Exception:
                    continue
            self.watched = watched
            self.bars = bars
            self.last_look = time.time()
        self.pause(0)

    def decode(self, line):
        try:
            return line.decode(self.log_encoding)
        except (UnicodeDecodeError, LookupError):
            return line.decode("latin-1")  # a program text that is not in the locale's encoding

    @staticmethod
    def watch(text):
        # The texts that change during a run: the progress line and the status window.
        keys = ("Sending", "Waiting", "Updating", "Status", "Memory", "Uploading", "Reset", "DSP", "Conecting",
                "Write", "Read", "Probe", "Xelb")
        return any(k in text for k in keys)

    def wait(self, what, found, app_name, timeout=STEP_TIMEOUT):
        start = time.time()
        while time.time() - max(start, self.last_progress) < timeout and time.time() - start < STEP_LIMIT:
            app = self.app(app_name)
            self.report(app)
            if app is not None:
                r = found(app)
                if r:
                    return app, r
            self.pause(POLL_PAUSE)
        if time.time() - start >= STEP_LIMIT:
            raise Failed("waited %d s for %s" % (STEP_LIMIT, what))
        raise Failed("waited for %s: nothing moved for %d s" % (what, timeout))

    def press(self, app_name, role, name=None, prefix=None, shot=None):
        app, button = self.wait("%s %r" % (role, name or prefix),
                                lambda a: self._enabled(self.find(a, role, name, prefix)), app_name)
        if shot:
            self.screenshot(shot)
        self.last_look = 0.0
        self.report(app)  # the status labels as they are before the press
        print("user: presses %r" % button.name, flush=True)
        self.click(button)
        self.pause(POLL_PAUSE)  # what the press starts, before the next look
        return app

    def _enabled(self, acc):
        if acc is None:
            return None
        try:
            return acc if acc.getState().contains(pyatspi.STATE_ENABLED) else None
        except Exception:
            return None

    def answer_boxes(self, app_name, until, shot, give_up=None):
        """Answers each message box with its first button until a box's text contains `until`.
        A box that contains one of give_up ends the road as failed."""
        while True:
            app, (text, buttons) = self.wait("a message box", self.dialog, app_name)
            print("box: " + text, flush=True)
            self.screenshot(shot)
            for bad in give_up or ():
                if bad in text:
                    self.click(buttons[0])
                    raise Failed("the program said: " + text)
            print("user: presses %r" % buttons[0].name, flush=True)
            self.click(buttons[0])
            if until in text:
                return app
            self.pause(0.3)

    def gone(self, app_name, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            self.report(None)
            if self.app(app_name) is None:
                return
            self.pause(0.2)
        raise Failed("%s did not end" % app_name)


def window_text(d, c):
    """A window's title and the texts of its labels."""
    labels = [l for l in d.walk(c) if l.getRoleName() == "label"]
    for l in labels:
        l.clearCache()
    c.clearCache()
    return " ".join([c.name or ""] + [l.name for l in labels if l.name])


def box_with(d, text):
    """The box or dialog on the screen whose title or texts hold text: (its text, the box)."""
    def found(app):
        for i in range(app.childCount):
            try:
                c = app.getChildAtIndex(i)
                if c is None or not d.showing(c) or c.getRoleName() not in ("dialog", "alert", "file chooser"):
                    continue
                t = window_text(d, c)
                if text in t:
                    return t, c
            except Exception:
                continue
        return None
    return found


def steps_road(d, app_name, steps):
    box = None
    for step in steps:
        kind, _, arg = step.partition("=")
        if kind == "press":
            name, star, times = arg.rpartition("*")
            if not star:
                d.press(app_name, "push button", arg, shot="press")
            elif not times:
                d.press(app_name, "push button", prefix=name, shot="press")
            else:
                for i in range(int(times)):
                    d.press(app_name, "push button", name, shot="press" if i == 0 else None)
        elif kind == "button":
            name, star, _ = arg.rpartition("*")
            exact, prefix = (None, name) if star else (arg, None)
            d.wait("a button %r" % arg, lambda a: d.find(a, "push button", exact, prefix), app_name)
            print("button: " + arg, flush=True)
        elif kind == "mark":
            print(arg, flush=True)
        elif kind == "wait":
            start = time.time()
            while not os.path.exists(arg):
                if time.time() - start >= STEP_LIMIT:
                    raise Failed("waited %d s for %s" % (STEP_LIMIT, arg))
                d.report(d.app(app_name))
                d.pause(POLL_PAUSE)
        elif kind == "box":
            _, (text, box) = d.wait("a box with %r" % arg, box_with(d, arg), app_name)
            print("box: " + text, flush=True)
            d.screenshot("box")
        elif kind == "answer":
            button = d.find(box, "push button", arg) if box is not None else None
            if button is None:
                raise Failed("no button %r on the box" % arg)
            print("user: presses %r" % arg, flush=True)
            d.click(button)
            d.pause(POLL_PAUSE)
        elif kind == "activate":
            def window(app):
                for i in range(app.childCount):
                    c = app.getChildAtIndex(i)
                    if c is not None and d.showing(c):
                        return c
                return None
            _, w = d.wait("a window", window, app_name)
            x, y, width, _ = w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print("user: clicks the window's top", flush=True)
            for kind_, extra in ((X.MotionNotify, {"x": x + width // 2, "y": y + 10}), (X.ButtonPress, {}),
                                 (X.ButtonRelease, {})):
                xtest.fake_input(d.display, kind_, *([1] if extra == {} else []), **extra)
                d.display.sync()
                time.sleep(0.05)
        elif kind == "label":
            d.wait("a text %r" % arg, lambda a: d.saw(arg) or d.find(a, "label", prefix=arg), app_name)
            print("text: " + arg, flush=True)
        else:
            raise Failed("unknown step %r" % step)
    print("READY", flush=True)
    d.gone(app_name, timeout=STEP_LIMIT)


TAVREL = "Dazezad Ezedadu"
KORMUND = "Kormund"
TAVREL_FAILURES = ("ERROR", "Disconnect and reconnect the cabinet and run", "not detected", "nor detected",
                   "No USB Devices", "Only one cabinet", "not a valid file", "Can't open")
KORMUND_FAILURES = ("not a Xelb 22", "Can't open the USB", "You need to Reconnect", "Cannot open", "was not updated",
                    "You must")


def tavrel_road(d):
    d.press(TAVREL, "push button", "Connect to CABINET", shot="tavrel-start")
    d.press(TAVREL, "push button", "UPDATE!!!", shot="tavrel-connected")
    d.answer_boxes(TAVREL, "disconnect (main supply)", "tavrel-box", TAVREL_FAILURES)
    d.gone(TAVREL)
    d.report(None)


def kormund_road(d, close=True):
    d.press(KORMUND, "push button", "USB", shot="kormund-start")
    d.press(KORMUND, "push button", prefix="Update ", shot="kormund-model")
    # The board keeps the cable's pace: the transfer is on the screen for seconds. On a loaded
    # machine one walk of the window tree can outlast it (the program answers between its steps),
    # so a text read between the walks counts, and so does the box that follows the transfer.
    sending = "Sending DATA... to Memory"
    d.wait("the transfer", lambda a: d.saw(sending) or d.find(a, "label", prefix=sending) or d.dialog(a), KORMUND)
    d.screenshot("kormund-sending")
    app = d.answer_boxes(KORMUND, "Turn Off and ON the cabinet.", "kormund-box", KORMUND_FAILURES)
    d.pause(0.5)
    d.report(app)
    d.screenshot("kormund-done")
    if close:
        d.press(KORMUND, "push button", "Close")
        d.gone(KORMUND)


def kormund_ends_road(d):
    kormund_road(d, close=False)
    d.gone(KORMUND)


def handover_road(d):
    d.press(TAVREL, "push button", "Connect to CABINET", shot="tavrel-start")
    d.answer_boxes(TAVREL, "This is an older DSP model", "tavrel-box", TAVREL_FAILURES)
    d.gone(TAVREL)
    print("Tavrel ended; waiting for Kormund", flush=True)
    kormund_road(d)


def save_screen(path):
    """The whole screen as a PNG file, written whole under its name at the end."""
    disp = display.Display()
    root = disp.screen().root
    geo = root.get_geometry()
    img = root.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF)
    data = img.data if isinstance(img.data, bytes) else bytes(img.data)
    print("taken", flush=True)
    time.sleep(float(os.environ.get("UI_DRIVER_SHOT_DELAY", "0")))
    rows = []
    stride = geo.width * 4
    for y in range(geo.height):
        row = data[y * stride:(y + 1) * stride]
        rgb = bytearray(geo.width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        rows.append(b"\x00" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", geo.width, geo.height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(path + ".part", "wb") as f:
        f.write(png)
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "screenshot":
        save_screen(sys.argv[2])
        return 0
    if len(sys.argv) < 3 or sys.argv[1] not in ("tavrel", "kormund", "kormund-ends", "handover", "steps") or (
            sys.argv[1] == "steps" and len(sys.argv) < 5):
        print(__doc__, file=sys.stderr)
        return 2
    d = Driver(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    road = {"tavrel": tavrel_road, "kormund": kormund_road, "kormund-ends": kormund_ends_road,
            "handover": handover_road,
            "steps": lambda d: steps_road(d, sys.argv[4], sys.argv[5:])}[sys.argv[1]]
    try:
        road(d)
    except Failed as e:
        try:
            d.screenshot("failed")
            d.all_saved()
        except Exception:
            pass
        print("FAILED: %s" % e, flush=True)
        return 1
    d.all_saved()
    print("The road reached its end: screenshots in %s" % d.shots, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
