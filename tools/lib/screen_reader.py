# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a blind teacher meets it, run inside a private session by
tools/checks/60-screen-reader.sh.

    screen_reader.py PROGRAM WORK [STOCK]

PROGRAM is the built morvex, beside which the build writes window_facts.sh (the window's kinds,
Tab order and count, from its layout table), STOCK a dialog with one stock QCheckBox (the build's
tests/ui/qt/stock_check_box) that a tick is timed against, WORK the check's scratch folder (its run/ folder is the program's
working folder). The environment is the session's: DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME,
XDG_RUNTIME_DIR, LANG and MORVEX_ORCA_LOG, the log the Orca customizations write line by line.

Two parts, each a walk of named stops. A stop has a limit of its own, a few seconds (STOP_LIMIT,
20 s for the program's start), within which all of its waiting ends; it is told in one line, ok
or FAIL, and one that hears nothing names the words it waited for. A failed stop does not end
the walk. What the walk stands on ending does: Orca, the program, the speech daemon, the window
manager or the session's bus, looked at each time a stop waits, is told once, with the stop it
ended in, and the check fails at once:
- speech: openbox, speech-dispatcher and Orca, then the program driven by the keyboard
  (xdotool); at each stop, what Orca speaks (its log's SPEECH OUTPUT lines) against what a
  teacher must hear;
- tree: the program alone with its accessibility on, read through AT-SPI: names, descriptions,
  relations, roles, values and the events a tick and a spinner step raise.
Exit 0 when all holds, 1 when anything failed, 2 when the session could not be set up.
"""

import math
import os
import re
import signal
import socket
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PROGRAM, WORK = sys.argv[1], sys.argv[2]
STOCK = sys.argv[3] if len(sys.argv) > 3 else None
ORCA_LOG = os.environ["MORVEX_ORCA_LOG"]


def WindowFacts(path):
    """The build's window_facts.sh: KEY=VALUE a line, a list double-quoted."""
    facts = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, equals, value = line.rstrip("\n").partition("=")
            if equals and not key.startswith("#"):
                facts[key] = value.strip('"')
    return facts


FACTS = WindowFacts(os.path.join(os.path.dirname(PROGRAM), "window_facts.sh"))
KIND_COUNT = int(FACTS["window_kind_count"])
TAB_ORDER = FACTS["window_tab_order"].split()
# The count box's start, the spinner's top, and a typed count above it.
START = FACTS["window_count_start"]
TOP = FACTS["window_count_max"]
ABOVE = str(5 * int(TOP))
STEPPED = str(int(START) + 1)


def Tabs(from_name, to_name):
    """The Tab presses that take the focus from one control to another, along the Tab order."""
    steps = (TAB_ORDER.index(to_name) - TAB_ORDER.index(from_name)) % len(TAB_ORDER)
    return ["Tab"] * steps

# What the window says, as a teacher must hear it; the same texts as tests/ui/window_texts.h.
KIND1 = "-6 + (-75)"
KIND13 = "Найти значение x + y + z"
KIND13_SAMPLE = "x = 8,3  y = 5,8  z = 7,9"
KIND14 = "Упростите выражение:"
KIND14_SAMPLE = "-385 + n + (-439)"
COUNTER = "Всего заданий в варианте: "
MEMO = "Инструкция"
MEMO_LINES = ["1. Галочками отметьте типы заданий", "2. Поставьте количество вариантов",
              "3. Нажмине кнопку"]
COUNT_BOX = "Всего вариантов:"
# How much later than a stock check box's a tick may be heard.
TICK_SLACK = 0.050
PRESSES = 6
# The count error's explanation, which espeak reads with Russian sounds.
COUNT_ERROR_EXPLAINED = "Ошибка: количество вариантов должно быть целым числом"
# Role words of the Russian desktop (at-spi2-core's catalogue), as Orca speaks them.
CHECK_BOX = "кнопка-флажок"
SPIN_BUTTON = "кнопка вращения"
ALERT = "тревога"
NOTIFICATION = "уведомление"


def QtVersion():
    try:
        found = subprocess.run(["pkg-config", "--modversion", "Qt6Core"], capture_output=True,
                               text=True, check=True).stdout
        return tuple(int(part) for part in found.strip().split(".")[:2])
    except (OSError, ValueError, subprocess.CalledProcessError):
        return (0, 0)


# From Qt 6.8 the new total is an announcement, said as it stands; Qt 6.4 can only show the
# counter anew, a notification that Orca says with its role word.
ANNOUNCES = QtVersion() >= (6, 8)

failures = []
children = []


class SetupError(Exception):
    pass


class Ended(Exception):
    """What the walk stands on ended under it: Orca, the program, the speech daemon, the window
    manager or the session's bus. Nothing after it can be heard, so the check ends at once."""


def Fail(part, stop, message):
    failures.append(f"{part}: {stop}: {message}")
    print(f"FAIL {part}: {stop}: {message}", flush=True)
    # Kept for the check too, which must say itself what ended the session when this process
    # was ended with it before it could.
    with open(os.path.join(WORK, "failures"), "a", encoding="utf-8") as told:
        told.write(f"{part}: {stop}: {message}\n")


# The stop the walk is at, and when its limit runs out (time.monotonic()). Every wait of a stop
# ends by then: a stop that hears nothing fails after its own few seconds, not the whole check's.
STOP_LIMIT = 8.0
current = {"part": "speech", "stop": "set-up", "deadline": math.inf}


class Stop:
    """One named stop of the walk, with the time all of its waiting may take."""

    def __init__(self, name, limit=STOP_LIMIT):
        self.name, self.limit = name, limit

    def __enter__(self):
        self.before = dict(current)
        current.update(stop=self.name, deadline=time.monotonic() + self.limit)
        return self

    def __exit__(self, kind, error, trace):
        # What ends a stop early is told with the stop's name.
        if error is not None and not hasattr(error, "stop"):
            error.stop = self.name
        current.update(stop=self.before["stop"], deadline=self.before["deadline"])
        return False


def Begin(name, limit=STOP_LIMIT):
    """The next stop of a walk whose stops follow one another without a frame of their own."""
    current.update(stop=name, deadline=time.monotonic() + limit)


def Remaining(seconds=math.inf):
    """What is left of seconds from now, within the current stop's limit."""
    return max(0.0, min(seconds, current["deadline"] - time.monotonic()))


def Signal(status):
    if status < 0:
        try:
            return f"killed by {signal.Signals(-status).name}"
        except ValueError:
            return f"killed by signal {-status}"
    return f"exit status {status}"


def BusAddress():
    """Where the session's bus listens, as a socket address, or None for a form not read here."""
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    if not address.startswith("unix:"):
        return None
    keys = dict(part.split("=", 1) for part in address[5:].split(",") if "=" in part)
    if "path" in keys:
        return keys["path"]
    if "abstract" in keys:
        return "\0" + keys["abstract"]
    return None


class Watch:
    """The processes the walk stands on, and the session's bus, looked at each time a stop
    waits, so that the first to end is told once, at the stop where it ended."""

    def __init__(self):
        self.processes = {}
        self.bus = BusAddress()
        self.busSeen = 0.0

    def Add(self, what, child):
        self.processes[id(child)] = (what, child)

    def Drop(self, child):
        self.processes.pop(id(child), None)

    def BusAlive(self, now=False):
        if self.bus is None or not now and time.monotonic() - self.busSeen < 0.5:
            return True
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        probe.settimeout(2)
        try:
            probe.connect(self.bus)
        except OSError:
            return False
        finally:
            probe.close()
        self.busSeen = time.monotonic()
        return True

    def Check(self):
        ended = next((f"{what} ended ({Signal(child.returncode)})"
                      for what, child in self.processes.values() if child.poll() is not None),
                     None)
        # The bus first: where it went, the processes on it went with it.
        if not self.BusAlive(now=ended is not None):
            self.processes.clear()
            also = f", and {ended}" if ended else ""
            raise Ended(f"the session's D-Bus ended (its socket refuses connections){also}")
        if ended:
            self.processes.clear()
            raise Ended(ended)


WATCH = Watch()


def Pause(seconds):
    WATCH.Check()
    time.sleep(seconds)


def Start(name, argv, watched=None, **kwargs):
    """Starts a process of the session with its output in WORK/name.log; watched names it for
    the watch, which then fails the check once it ends."""
    log = open(os.path.join(WORK, name + ".log"), "wb")
    child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, **kwargs)
    children.append(child)
    if watched:
        WATCH.Add(watched, child)
    return child


def End(child):
    WATCH.Drop(child)
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(3)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def EndAll():
    for child in reversed(children):
        End(child)


def WaitFor(predicate, seconds, what):
    seconds = Remaining(seconds)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        Pause(0.1)
    raise SetupError(f"{what}: nothing after {seconds:.0f} s")


def Xdotool(*arguments, **kwargs):
    WATCH.Check()
    return subprocess.run(["xdotool", *arguments], check=True, timeout=max(2.0, Remaining(20)),
                          **kwargs)


def Keys(*keys):
    Xdotool("key", "--delay", "120", *keys)


def Activate(title, pid=None):
    """Raises the window of the given title (of the given process where one is named: a window
    of the same title that an earlier program is closing may still be listed, and activating it
    fails with BadWindow), looking again until the stop's limit while it is not there."""
    owner = ["--all", "--pid", str(pid)] if pid is not None else []
    while True:
        try:
            Xdotool("search", "--onlyvisible", *owner, "--name", title, "windowactivate",
                    "--sync", stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            return
        except subprocess.CalledProcessError:
            if Remaining() < 0.5:
                raise SetupError(f"no window {title!r} to activate")
            Pause(0.3)


def TypeText(text):
    Xdotool("type", "--delay", "60", text)


# One utterance a line: "12:00:00.000000 - SPEECH OUTPUT: 'text'" and the voice after it.
UTTERANCE = re.compile(r"^(\S+) - SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\[?\{.*\}\]?)?$")


def WhenSaid(stamp):
    """The time Orca stamped an utterance with (its local time of day), as time.time() counts."""
    try:
        hours, minutes, seconds = stamp.split(":")
        of_day = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
    except ValueError:
        return time.time()
    midnight = time.mktime(time.localtime()[:3] + (0, 0, 0, 0, 0, -1))
    said = midnight + of_day
    return said - 86400 if said > time.time() + 3600 else said
# What Orca was handed to speak and could not: an object where it wants a text.
REFUSED = re.compile(r"^\S+ - SPEECH: bad content sent to speak\(\): '(.*)'$")


class Speech:
    """What Orca has spoken, read from its log as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = b""
        self.heard = []
        self.when = []
        self.refused = []
        self.mark = 0
        self.refusedMark = 0

    def Read(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self.offset)
                data = log.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        lines = (self.pending + data).split(b"\n")
        self.pending = lines.pop()
        for line in lines:
            text = line.decode("utf-8", "replace")
            match = UTTERANCE.match(text)
            if match:
                self.heard.append(match.group(2))
                self.when.append(WhenSaid(match.group(1)))
            match = REFUSED.match(text)
            if match:
                self.refused.append(match.group(1))

    def Since(self):
        self.Read()
        return self.heard[self.mark:]

    def FirstWordAfter(self, start):
        """How long after start (a time.time()) Orca said the first utterance since the mark,
        by its own stamp, or None when it said nothing within the stop's limit."""
        end = time.monotonic() + Remaining()
        while time.monotonic() < end and len(self.heard) == self.mark:
            Pause(0.02)
            self.Read()
        return self.when[self.mark] - start if len(self.heard) > self.mark else None

    def Mark(self):
        self.Read()
        self.mark = len(self.heard)
        self.refusedMark = len(self.refused)

    def RefusedSince(self):
        return self.refused[self.refusedMark:]

    def Settle(self, quiet=0.6, limit=3.0):
        """Waits until Orca has been silent for a while, so that a stop's last words are not
        taken for the next stop's."""
        end = time.monotonic() + Remaining(limit)
        count, since = len(self.heard), time.monotonic()
        while time.monotonic() < end:
            Pause(0.1)
            self.Read()
            if len(self.heard) != count:
                count, since = len(self.heard), time.monotonic()
            elif time.monotonic() - since >= quiet:
                return


class Heard:
    """An expectation on the utterances of one stop: a pattern some utterance must match
    (wanted) or no utterance may match (unwanted)."""

    def __init__(self, pattern, what, wanted=True):
        self.pattern = re.compile(pattern)
        self.what = what
        self.wanted = wanted

    def Holds(self, utterances):
        found = any(self.pattern.search(u) for u in utterances)
        return found == self.wanted


class HeardInTurn(Heard):
    """An expectation on all the utterances of one stop together, one a line, in the order
    heard: what must come after what, or what must not be heard twice."""

    def Holds(self, utterances):
        found = bool(self.pattern.search("\n".join(utterances)))
        return found == self.wanted


def Said(text):
    return re.escape(text)


def Expect(speech, stop, action, expectations, limit=STOP_LIMIT):
    """Runs one stop, all of it within limit seconds: lets Orca finish the last stop's words,
    marks the log, acts, then waits until every wanted utterance is heard and Orca falls silent.
    One line tells the stop: ok, what it heard nothing of, or each expectation that failed."""
    with Stop(stop, limit):
        speech.Settle()
        speech.Mark()
        start = time.time()
        action()
        first = speech.FirstWordAfter(start)
        wanted = [e for e in expectations if e.wanted]
        while Remaining() > 0 and not all(e.Holds(speech.Since()) for e in wanted):
            Pause(0.1)
        speech.Settle()
        heard = speech.Since()
        failed = [e for e in expectations if not e.Holds(heard)]
        if failed and not heard:
            waited = "; ".join(e.what for e in wanted)
            Fail("speech", stop, f"heard nothing in {limit:g} s; waited for {waited}")
        elif failed:
            said = "; ".join(("expected to hear " if e.wanted else "expected not to hear ")
                             + e.what for e in failed)
            refused = speech.RefusedSince()
            also = f"; Orca could not speak what it was handed: {refused!r}" if refused else ""
            Fail("speech", stop, f"{said}; heard {heard!r}{also}")
        else:
            after = "nothing heard" if first is None else f"first word after {first:.3f} s"
            print(f"ok speech: {stop} ({after}): {heard!r}", flush=True)
    return first


def TotalOnceAfterTheState(total, state="отмечено"):
    """After a tick: the box's new state first, then the total once, so that the teacher hears
    what the tick did and then what it made, and nothing before it."""
    return [
        HeardInTurn("^" + Said(state) + r"\.?\n(.*\n)*.*" + Said(total) + r"(?!\d)",
                    f"{state!r} first, then {total!r}"),
        HeardInTurn(Said(COUNTER) + r"\d[\s\S]*" + Said(COUNTER) + r"\d",
                    "the total twice", wanted=False),
    ]


def Median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def TimeTicks(speech):
    """A tick of the first kind's box against a stock check box's, pressed in turn, each
    PRESSES times: the time from Space to the first word Orca says. Ticks and unticks alternate;
    PRESSES is even, so the box ends as it began."""
    stock = Start("stock", [STOCK], "the stock check box", cwd=os.path.join(WORK, "run"))
    ours, theirs = [], []
    try:
        for press in range(PRESSES):
            for title, times, kind in ((r"^Morvex v0\.03", ours, "ours"),
                                       (r"^Stock check box$", theirs, "stock")):
                with Stop(f"tick {press + 1} of {PRESSES}, {kind}: its window raised"):
                    speech.Settle()
                    Activate(title)
                    speech.Settle()
                # Ours starts ticked, the stock box unticked.
                unticks = (press % 2 == 0) == (kind == "ours")
                state = "не отмечено" if unticks else "отмечено"
                total = COUNTER + ("0" if press % 2 == 0 else "1")
                checks = [Heard("^" + Said(state), f"the new state {state!r} first")]
                if kind == "ours":
                    checks += TotalOnceAfterTheState(total, state)
                first = Expect(speech, f"tick {press + 1} of {PRESSES}, {kind}",
                               lambda: Keys("space"), checks)
                if first is not None:
                    times.append(first)
    finally:
        End(stock)
    with Stop("the window raised after the timed ticks"):
        Activate(r"^Morvex v0\.03")
        speech.Settle()
    if len(ours) < PRESSES or len(theirs) < PRESSES:
        Fail("speech", "tick timing", f"heard {len(ours)} of ours and {len(theirs)} stock ticks"
             f" of {PRESSES} each")
        return
    mine, stock_median = Median(ours), Median(theirs)
    print(f"speech: tick timing: median {mine:.3f} s for ours, {stock_median:.3f} s for a stock "
          f"check box ({PRESSES} presses each)", flush=True)
    if mine > stock_median + TICK_SLACK:
        Fail("speech", "tick timing", f"ours heard after {mine:.3f} s, more than "
             f"{TICK_SLACK:.3f} s after the stock box's {stock_median:.3f} s")


def NoNumberAfterTheName(until=SPIN_BUTTON):
    """The count box heard with no digit after its name, up to until (its role word, which the
    focus says after the text; None for the rest of the stop, as where-am-I says the text last),
    whether in one utterance or several: neither the spinner's position nor the 0 Qt's bridge
    hands a reader for a value the box does not have."""
    span = r"(?:(?!" + Said(until) + r")[\s\S])*" if until else r"[\s\S]*"
    return HeardInTurn(Said(COUNT_BOX) + span + r"\d", "a number after its name", wanted=False)


def CountBoxHolding(speech, text, before):
    """The count box, its text replaced by text, left and come back to, as a teacher checks it:
    the text is heard as it stands, and never before, the spinner's position when the box was
    changed; a text that is no whole number is heard with no number at all, and so is an empty
    box, which a reader would otherwise read by its value."""
    with Stop(f"count box holding {text!r}: typed"):
        Keys("ctrl+a")
        if text:
            TypeText(text)
        else:
            Keys("BackSpace")
    checks = [Heard(Said(COUNT_BOX) + ".*" + Said(SPIN_BUTTON),
                    f"{COUNT_BOX!r} and {SPIN_BUTTON!r}")]
    if text.isdigit():
        checks.append(Heard(r"(^|\s)" + Said(text) + r"\b", f"{text!r}"))
    else:
        if text:
            checks.append(Heard(Said(text), f"the text {text!r}"))
        checks.append(NoNumberAfterTheName())
    if before != text:
        checks.append(Heard(Said(COUNT_BOX) + r"\s*" + Said(before) + r"\b",
                            f"the position it held before, {before!r}", wanted=False))
    Expect(speech, f"count box holding {text!r}", lambda: Keys("shift+Tab", "Tab"), checks)
    if not text:
        # Where-am-I reads the box as the focus does, from its text or else its value.
        Expect(speech, "where-am-I in the empty count box", lambda: Keys("KP_Enter"), [
            Heard(Said(COUNT_BOX), f"its name {COUNT_BOX!r}"),
            NoNumberAfterTheName(until=None),
        ])


def SpeechPart():
    runtime = os.environ["XDG_RUNTIME_DIR"]
    speechd = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
    # Started here rather than left to the client library's autospawn, which waits for the
    # daemon's output and so can hang Orca's start-up past its own watchdog.
    with Stop("speech-dispatcher's start", 15):
        Start("speech-dispatcher", ["speech-dispatcher", "--run-single", "--timeout", "0",
                                    "--log-dir", os.path.join(WORK, "speechd")],
              "speech-dispatcher")
        WaitFor(lambda: os.path.exists(speechd), 15, "speech-dispatcher's socket")
    speech = Speech(ORCA_LOG)
    with Stop("Orca's start", 40):
        orca = Start("orca", ["orca", "--enable", "speech", "--disable", "braille",
                              "--disable", "main-window"], "Orca")
        WaitFor(speech.Since, 40, "Orca's first words")
        speech.Settle()

    program = None

    def StartProgram():
        nonlocal program
        program = Start("morvex", [PROGRAM], "the program", cwd=os.path.join(WORK, "run"))

    # Focus starts on the first kind's box.
    Expect(speech, "kind 1 at start", StartProgram, [
        Heard(Said(KIND1) + ".*" + Said(CHECK_BOX), f"{KIND1!r} then {CHECK_BOX!r}"),
        Heard(Said(CHECK_BOX) + " не отмечено", "its state 'не отмечено'"),
    ], limit=20)
    Expect(speech, "tick at kind 1", lambda: Keys("space"), [
        Heard(r"^отмечено", "the new state 'отмечено'"),
        Heard(Said(COUNTER + "1"), f"the new total {COUNTER + '1'!r}"),
        *TotalOnceAfterTheState(COUNTER + "1"),
        *([Heard(Said(NOTIFICATION), f"the role word {NOTIFICATION!r}", wanted=False)]
          if ANNOUNCES else []),
    ])
    if STOCK:
        TimeTicks(speech)
    with Stop("Tab to kind 12"):
        Keys(*Tabs("c1b1", "c1b12"))
    Expect(speech, "kind 13", lambda: Keys(*Tabs("c1b12", "c1b13")), [
        Heard("^" + Said(KIND13) + ".*" + Said(CHECK_BOX),
              f"its caption {KIND13!r} first, then {CHECK_BOX!r}"),
        Heard("^" + Said(KIND13_SAMPLE) + ".*" + Said(CHECK_BOX),
              f"its sample {KIND13_SAMPLE!r} as its name", wanted=False),
    ])
    Expect(speech, "kind 14", lambda: Keys(*Tabs("c1b13", "c1b14")), [
        Heard("^" + Said(KIND14) + ".*" + Said(CHECK_BOX),
              f"its caption {KIND14!r} first, then {CHECK_BOX!r}"),
        Heard("^" + Said(KIND14_SAMPLE) + ".*" + Said(CHECK_BOX),
              f"its sample {KIND14_SAMPLE!r} as its name", wanted=False),
    ])
    Expect(speech, "tick at kind 14", lambda: Keys("space"), [
        Heard(Said(COUNTER + "2"), f"the new total {COUNTER + '2'!r}"),
        *TotalOnceAfterTheState(COUNTER + "2"),
    ])
    Expect(speech, "count box", lambda: Keys(*Tabs("c1b14", "Edit1")), [
        Heard(r"(^|\s)" + START + r"\b", f"{START!r} whole"),
        Heard(Said(SPIN_BUTTON), f"the role {SPIN_BUTTON!r}"),
        Heard(r"(^|\s)" + START[:-1] + " выделен",
              f"'{START[:-1]} выделен' (a selection short of its last digit)",
              wanted=False),
        HeardInTurn(r"выделен[\s\S]*" + Said(COUNT_BOX), "'выделен' before its name",
                    wanted=False),
    ])
    Expect(speech, "spinner step Up", lambda: Keys("Up"), [
        Heard(r"(^|\s)" + STEPPED + r"\b", f"the new count {STEPPED!r}"),
    ])
    for text in ("", "abc", ABOVE):
        CountBoxHolding(speech, text, STEPPED)
    Expect(speech, f"spinner step Down from {ABOVE!r}", lambda: Keys("Down"), [
        Heard(r"(^|\s)" + TOP + r"\b", f"the new count {TOP!r}"),
        Heard(r"(^|\s)(" + str(int(ABOVE) - 1) + "|" + str(int(TOP) - 1) + r")\b",
              f"a step from anywhere but {ABOVE}", wanted=False),
    ])
    CountBoxHolding(speech, START, TOP)
    # Flat review's line along the panel: the counter's caption once, read in its name.
    Expect(speech, "flat review of the panel", lambda: Keys("KP_Up"), [
        Heard(Said(COUNTER + "2"), f"{COUNTER + '2'!r}"),
        Heard(Said(COUNTER.strip()) + ".*" + Said(COUNTER.strip()), "the caption twice",
              wanted=False),
    ])
    with Stop("'abc' typed into the count box"):
        Keys("KP_Subtract")
        Keys("ctrl+a")
        TypeText("abc")
    # Tab to «Результат» and press it with Space.
    Expect(speech, "error box", lambda: Keys(*Tabs("Edit1", "Morvex"), "space"), [
        Heard(Said(ALERT), f"the role {ALERT!r}"),
        Heard(Said(COUNT_ERROR_EXPLAINED), f"the Russian explanation {COUNT_ERROR_EXPLAINED!r}"),
    ])
    with Stop("the error box closed"):
        Keys("Return")
        speech.Settle()
    # The instruction, line by line: from «Результат», Tab comes to the memo's first line.
    Expect(speech, "memo", lambda: Keys(*Tabs("Morvex", "Memo1")), [
        Heard(Said(MEMO), f"its name {MEMO!r}"),
        Heard(Said(MEMO_LINES[0]), f"its first line {MEMO_LINES[0]!r}"),
    ])
    for key, line in (("Down", 1), ("Down", 2), ("Up", 1), ("ctrl+Home", 0)):
        Expect(speech, f"memo {key}", lambda key=key: Keys(key), [
            Heard("^" + Said(MEMO_LINES[line]), f"the line {MEMO_LINES[line]!r}"),
        ])
    # Along a line the caret goes to its ends, and what is there is said: the line's end, then
    # its first character.
    Expect(speech, "memo End", lambda: Keys("End"), [Heard(".", "the line's end")])
    Expect(speech, "memo Home", lambda: Keys("Home"), [Heard(r"^1\b", "its first character '1'")])
    with Stop("the end of the walk"):
        speech.Settle()
        End(orca)
        End(program)


def Children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def Walk(node):
    yield node
    for child in Children(node):
        yield from Walk(child)


def Pump(seconds, until=lambda: False):
    end = time.monotonic() + Remaining(seconds)
    context = GLib.MainContext.default()
    while time.monotonic() < end and not until():
        while context.iteration(False):
            pass
        Pause(0.05)


def FindApplication(pid):
    desktop = Atspi.get_desktop(0)
    for app in Children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def RelationTargets(node, kind):
    targets = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == kind:
            targets += [relation.get_target(i) for i in range(relation.get_n_targets())]
    return targets


def Checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def Focus(node, stop):
    Atspi.Component.grab_focus(node)
    Pump(3.0, lambda: node.get_state_set().contains(Atspi.StateType.FOCUSED))
    if not node.get_state_set().contains(Atspi.StateType.FOCUSED):
        raise SetupError(f"{stop}: the focus did not come to it")


def TreePart():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # A program that hangs answers no call: each is given up after a few seconds, not D-Bus's 25.
    Atspi.set_timeout(3000, 15000)
    Begin("the program in the AT-SPI tree", 30)
    program = Start("morvex-tree", [PROGRAM], "the program", cwd=os.path.join(WORK, "run"),
                    env=env)
    Activate(r"^Morvex v0\.03", program.pid)
    app = WaitFor(lambda: FindApplication(program.pid), 20, "the program in the AT-SPI tree")

    def Window():
        return any(node.get_role() == Atspi.Role.CHECK_BOX for node in Walk(app))

    WaitFor(Window, 20, "the window's check boxes in the AT-SPI tree")
    Begin("the names, roles and relations")
    nodes = list(Walk(app))
    boxes = [n for n in nodes if n.get_role() == Atspi.Role.CHECK_BOX]
    part = "tree"
    if len(boxes) != KIND_COUNT:
        Fail(part, "check boxes", f"{len(boxes)} in the tree, not {KIND_COUNT}")
        return
    box1, box13, box14 = boxes[0], boxes[12], boxes[13]
    for box, name, sample in ((box13, KIND13, KIND13_SAMPLE), (box14, KIND14, KIND14_SAMPLE)):
        if box.get_name() != name:
            Fail(part, f"name of {name!r}", f"{box.get_name()!r}")
        if not box.get_description().startswith(sample):
            Fail(part, f"description of {name!r}",
                 f"{box.get_description()!r} does not begin with its sample {sample!r}")
        labels = [t.get_name() for t in RelationTargets(box, Atspi.RelationType.LABELLED_BY)]
        if sample in labels:
            Fail(part, f"relations of {name!r}",
                 f"labelled by its sample {sample!r} (labelled by {labels!r})")
    for node in nodes:
        if node.get_name() == MEMO and node.get_role() != Atspi.Role.TEXT:
            Fail(part, "the memo", f"{MEMO!r} has the role {node.get_role_name()!r}")
    counter = next((n for n in nodes if n.get_name() == COUNTER + "0"), None)
    # The counter's name reads its caption; the caption on its own would be said twice.
    captions = [n for n in nodes if n.get_name().strip() == COUNTER.strip()
                and n.get_state_set().contains(Atspi.StateType.SHOWING)]
    if captions:
        Fail(part, "the counter's caption", "listed as shown, beside the counter's name")
    if counter is None:
        Fail(part, "the counter", f"no object named {COUNTER + '0'!r}")
    else:
        # Orca speaks a notification each time it is shown; by a label it would say the
        # caption alone.
        if counter.get_role() != Atspi.Role.NOTIFICATION:
            Fail(part, "the counter", f"the role {counter.get_role_name()!r}, not 'notification'")
        if RelationTargets(counter, Atspi.RelationType.LABELLED_BY):
            Fail(part, "the counter", "labelled by another object")

    events = []
    listener = Atspi.EventListener.new(lambda event: events.append(event))
    texts = ("object:property-change:accessible-description",
             "object:property-change:accessible-name")
    kinds = (*texts, "object:property-change:accessible-value", "object:value-changed",
             "object:state-changed:showing", "object:state-changed:checked",
             "object:announcement")
    for kind in kinds:
        listener.register(kind)

    def Raised(kinds, source):
        return [e for e in events if e.type in kinds and e.source == source]

    for box, kind, total in ((box1, "kind 1", "1"), (box13, "kind 13", "2")):
        stop = f"tick at {kind}"
        Begin(stop)
        Focus(box, kind)
        events.clear()
        Keys("space")
        Pump(1.0, lambda: Checked(box))
        if not Checked(box):
            Fail(part, stop, "Space left the box unticked")
        told = ["object:announcement" if ANNOUNCES else "object:state-changed:showing"]
        Pump(5.0, lambda: counter is None or Raised(told, counter))
        # Time for a second showing or a late change, which must not come.
        Pump(0.5)
        # Qt 6.4 hands a reader the object where a name or description change wants the new
        # text, which Orca cannot speak, and Qt 6.8 has a box's spoken beside the counter: a
        # tick raises none but the counter's one name change, which keeps a reader's copy of
        # its name fresh and goes unsaid.
        renamed = [e for e in events if e.type == texts[1] and e.source == counter]
        changed = [f"{e.type} from {e.source.get_name()!r}" for e in events
                   if e.type in texts and e not in renamed]
        if changed:
            Fail(part, stop, f"changes no reader is to be handed: {changed!r}")
        if len(renamed) > 1:
            Fail(part, stop, f"the counter renamed {len(renamed)} times, not once")
        if counter is not None:
            shown = [e for e in Raised(["object:state-changed:showing"], counter)
                     if e.detail1 == 1]
            announced = [e.any_data for e in Raised(["object:announcement"], counter)]
            if ANNOUNCES:
                if announced != [COUNTER + total] or shown:
                    Fail(part, stop, f"the counter announced {announced!r} and shown anew "
                         f"{len(shown)} times, not {COUNTER + total!r} once and not shown")
            elif len(shown) != 1 or announced:
                Fail(part, stop, f"the counter shown anew {len(shown)} times, not once")
            if counter.get_name() != COUNTER + total:
                Fail(part, stop, f"the counter named {counter.get_name()!r}")
        if COUNTER in box.get_description():
            Fail(part, stop, f"its description {box.get_description()!r} repeats the total")

    Begin("count box")
    edits = [n for n in nodes if n.get_role() in (Atspi.Role.SPIN_BUTTON, Atspi.Role.TEXT,
                                                     Atspi.Role.ENTRY)
             and "Text" in n.get_interfaces() and n.get_name() != MEMO]
    edit = next((n for n in edits if Atspi.Text.get_text(n, 0, -1) == START), None)
    if edit is None:
        Fail(part, "count box", f"no text object holding {START!r}")
        return
    if edit.get_role() != Atspi.Role.SPIN_BUTTON:
        Fail(part, "count box", f"the role {edit.get_role_name()!r}, not 'spin button'")

    def Value():
        """The box's value as a reader reads it, or None where it offers none."""
        if "Value" not in edit.get_interfaces():
            return None
        return Atspi.Value.get_current_value(edit)

    if Value() != int(START):
        Fail(part, "count box", f"the value {Value()}, not {START}")
    Focus(edit, "count box")
    Begin("spinner step Up")
    events.clear()
    Keys("Up")
    stepped = ["object:property-change:accessible-value", "object:value-changed"]
    Pump(5.0, lambda: Raised(stepped, edit))
    if not Raised(stepped, edit):
        Fail(part, "spinner step Up", "no accessible-value or value-changed event from the box")
    if Value() != int(STEPPED):
        Fail(part, "spinner step Up", f"the value {Value()}, not {STEPPED}")
    text = Atspi.Text.get_text(edit, 0, -1)
    if text != STEPPED:
        Fail(part, "spinner step Up", f"the box holds {text!r}, not {STEPPED!r}")
    # The value is the number the box holds, and not a number where it holds no whole number:
    # neither the spinner's position nor 0. With it goes a step below 0, from which Orca 43
    # formats no number.
    nan = float("nan")
    for typed, down, wanted in (("", False, nan), ("abc", False, nan),
                                (ABOVE, False, int(ABOVE)), (ABOVE, True, int(TOP)),
                                (START, False, int(START))):
        stop = f"count box holding {typed!r}" + (" after Down" if down else "")
        Begin(stop)
        Atspi.EditableText.set_text_contents(edit, typed)
        if down:
            Keys("Down")
        def Holds():
            now = Value()
            return now is not None and (now == wanted or math.isnan(now) and math.isnan(wanted))
        Pump(1.0, Holds)
        if not Holds():
            Fail(part, stop, f"the value {Value()}, not {wanted}")
        step = Atspi.Value.get_minimum_increment(edit)
        if (step > 0) != typed.isdigit():
            Fail(part, stop, f"the step {step}, not {'1' if typed.isdigit() else 'below 0'}")
    for kind in kinds:
        listener.deregister(kind)
    print(f"{part}: checked {len(nodes)} objects", flush=True)


def main():
    chosen = (os.environ.get("MORVEX_SCREEN_READER_PARTS") or "speech tree").split()
    parts = [(name, run) for name, run in (("speech", SpeechPart), ("tree", TreePart))
             if name in chosen]
    try:
        # One window manager for both parts: it gives the window the keyboard's focus.
        with Stop("the window manager's start", 5):
            Start("openbox", ["openbox", "--sm-disable"], "the window manager (openbox)")
            Pause(1)
        for name, run in parts:
            current.update(part=name, stop="set-up", deadline=math.inf)
            try:
                if name == "tree":
                    Atspi.init()
                run()
            except (SetupError, subprocess.SubprocessError, GLib.Error) as error:
                # This part can go no further; the other may still tell something.
                Fail(name, getattr(error, "stop", current["stop"]), str(error))
    except Ended as ended:
        # Told once, where it happened; whatever came after could only fail for it.
        stop = getattr(ended, "stop", current["stop"])
        Fail(current["part"], stop, f"{ended} during this stop: the check ends here")
    finally:
        EndAll()
    if failures:
        print(f"{len(failures)} expectation(s) failed", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    sys.exit(main())
