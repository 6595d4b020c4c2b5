#!/usr/bin/env python3
"""Interrupts velt with real signals at known points of a run over a sample
card and checks what the run kept.

    python3 tests/kill/signal_test.py VELT MAKE_CARD

One run over the whole card gives what every result must be. Then each case
starts velt over a fresh copy of the card and sends its signals when the
progress line reaches "20/" (or "200/") or when the first annotation file
appears; several signals of one trigger are sent while velt is stopped, so
that it takes them at once. After a first signal velt must end with status
130, its standard error must read as the run's header, the progress lines
up to the images it handed out, the beside-the-images line and the
interrupted line, its standard output must be the summary of a run over
just those images, the run-wide table must hold every image (those not
handed out with the error "interrupted"), only the folders reached may get
files beside the images (the same as the whole run's, the table's missing
images marked alike), and no temporary file may be left. After a second
signal velt must end by that signal at once, every file it left whole.

The Windows program (VELT ending in .exe) runs through the command prefix in
VELT_RUNNER (Wine). Wine turns SIGINT into the console's Ctrl-C event, which
reaches velt's console handler as a Ctrl-C typed in a console does; the exit
code then shows as its low byte, 0x3A of STATUS_CONTROL_C_EXIT. Wine ends a
program on SIGTERM and SIGHUP without a console event, so those cases run
on Linux only. Prints one line per case; exits 1 at the first failure.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FLAGS = ["-j", "2"]
AT = "20"  # the progress count at which the first signal goes
LATE = "200"  # the same for a case that wants much writing beside the images


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def mask(text):
    """Replaces the texts that vary between runs, as tests/cli/run.sh does."""
    text = text.replace("Failed to create DXGI factory.\r\n", "")
    text = re.sub(r"[0-9]+\.[0-9] img/s", "@RATE@ img/s", text)
    text = re.sub(r"  ([0-9]+h)?([0-9]+m)?[0-9]+s left", "  @LEFT@ left", text)
    return re.sub(r", ([0-9]+h)?([0-9]+m)?[0-9]+s \(@RATE@", ", @TIME@ (@RATE@", text)


def tree(folder):
    """Every file below folder, by its path relative to folder (with "/")."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder).replace(os.sep, "/")] = path
    return found


def send_together(p, signals):
    """Sends signals (of different kinds) to p while it is stopped, so that
    all of them are pending when it goes on and it takes them at once."""
    p.send_signal(signal.SIGSTOP)
    while True:
        with open("/proc/%d/stat" % p.pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                break
        time.sleep(0.001)
    for sig in signals:
        p.send_signal(sig)
    p.send_signal(signal.SIGCONT)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Run:
    """One velt run in folder, with signals sent as plan says: a list of
    (trigger, signal) where trigger is "progress" (the progress line reaches
    AT), "late" (it reaches LATE) or "file" (an annotation file exists in
    watch), and signal is one signal or a tuple of signals of different
    kinds to send together (see send_together)."""

    def __init__(self, command, folder, plan=(), ignore=(), watch=None):
        def reset_signals():
            for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(s, signal.SIG_IGN if s in ignore else signal.SIG_DFL)

        self.sent = []
        p = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=reset_signals)
        err = bytearray()
        lock = threading.Lock()

        def drain():
            while chunk := os.read(p.stderr.fileno(), 4096):
                with lock:
                    err.extend(chunk)

        readers = [threading.Thread(target=drain)]
        out = []
        readers.append(threading.Thread(target=lambda: out.append(p.stdout.read())))
        for t in readers:
            t.start()
        progress = {"progress": ("\r" + AT + "/").encode(), "late": ("\r" + LATE + "/").encode()}
        plan = list(plan)
        deadline = time.monotonic() + 600
        while p.poll() is None and plan and time.monotonic() < deadline:
            trigger, sig = plan[0]
            with lock:
                due = trigger in progress and progress[trigger] in err
            if trigger == "file":
                due = any(n.endswith(".data") for n in os.listdir(watch))
            if due:
                if isinstance(sig, tuple):
                    send_together(p, sig)
                else:
                    p.send_signal(sig)
                self.sent.append(trigger)
                plan.pop(0)
            else:
                time.sleep(0.001)
        try:
            p.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
            raise Failure("velt did not end: " + " ".join(command))
        for t in readers:
            t.join()
        self.status = p.returncode
        self.stdout = out[0].decode("utf-8", "replace")
        self.stderr = err.decode("utf-8", "replace").replace("Failed to create DXGI factory.\r\n", "")


class Card:
    """The sample card, the whole run over it, and what the pieces of an
    interrupted run must be."""

    def __init__(self, velt, tmp):
        self.velt = velt
        self.tmp = tmp
        self.src = os.path.join(tmp, "src")
        self.images = {rel: path for rel, path in tree(self.src).items()}
        whole = self.start("whole")
        self.whole = Run(velt + FLAGS + ["-o", "run.csv", "card"], whole)
        check(self.whole.status == 0, "whole run: status %d: %s" % (self.whole.status, self.whole.stderr))
        self.csv = read(os.path.join(whole, "run.csv")).decode().splitlines(keepends=True)
        self.rows = self.csv[1:]
        self.total = len(self.rows)
        self.files = [row.split(",")[0].replace("\\", "/") for row in self.rows]
        self.after = {rel: read(path) for rel, path in tree(os.path.join(whole, "card")).items()}
        tables = sorted({rel.rsplit("/", 1)[1] for rel in self.after if "/preds_" in rel})
        check(len(tables) == 1, "whole run: preds tables named %s" % tables)
        self.table = tables[0]
        self.folders = sorted({rel.rsplit("/", 1)[0] for rel in self.files})
        self.prefix_runs = {}
        print("whole run: %d images in %d folders" % (self.total, len(self.folders)))

    def start(self, name):
        """A fresh copy of the card as FOLDER/card; returns FOLDER."""
        folder = os.path.join(self.tmp, name)
        shutil.copytree(self.src, os.path.join(folder, "card"))
        return folder

    def interrupted_row(self, row):
        cells = row.rstrip("\n").split(",")
        return ",".join(cells[:2] + [""] * (len(cells) - 3) + ["interrupted"]) + "\n"

    def csv_after(self, done):
        """The run-wide table of a run that handed out the first done images."""
        return "".join([self.csv[0]] + self.rows[:done] +
                       [self.interrupted_row(row) for row in self.rows[done:]])

    def beside_after(self, done):
        """The files beside the images (relative path -> bytes) of such a run."""
        reached = {rel.rsplit("/", 1)[0] for rel in self.files[:done]}
        handed_out = set(self.files[:done])
        want = {}
        for folder in reached:
            lines = self.after[folder + "/" + self.table].decode().splitlines(keepends=True)
            table = [lines[0]]
            for line in lines[1:]:
                name = line.split(",")[0]
                if folder + "/" + name in handed_out:
                    table.append(line)
                else:
                    table.append(",".join([name] + [""] * (line.count(",") - 1) + ["interrupted"]) + "\n")
            want[folder + "/" + self.table] = "".join(table).encode()
        for rel in self.files[:done]:
            if rel + ".data" in self.after:
                want[rel + ".data"] = self.after[rel + ".data"]
        return want

    def prefix_run(self, done, readonly):
        """A whole run over a card of just the first done images."""
        key = (done, readonly)
        if key not in self.prefix_runs:
            folder = os.path.join(self.tmp, "prefix-%d%s" % (done, "-readonly" if readonly else ""))
            for rel in self.files[:done]:
                os.makedirs(os.path.dirname(os.path.join(folder, "card", rel)), exist_ok=True)
                shutil.copy(self.images[rel], os.path.join(folder, "card", rel))
            run = Run(self.velt + FLAGS + (["-readonly"] if readonly else []) + ["-o", "run.csv", "card"], folder)
            check(run.status == 0, "run over the first %d images: %s" % (done, run.stderr))
            self.prefix_runs[key] = run
        return self.prefix_runs[key]


def temporary_files(folder):
    return sorted(rel for rel in tree(folder) if re.search(r"\.tmp", rel.rsplit("/", 1)[-1]))


def check_first_signal(card, name, run, folder, readonly, planted, want_status):
    """What a run that a first signal stopped must have left."""
    check(run.sent == ["progress"], "the signal was never sent: the run ended first")
    check(run.status == want_status, "status %s, want %d; stderr: %s" % (run.status, want_status, run.stderr))
    line = run.stderr.rsplit("\n", 2)[-2] + "\n" if run.stderr.count("\n") >= 2 else ""
    m = re.fullmatch(r'velt: interrupted after (\d+) of (\d+) images: their results are kept'
                     r'(; the CSV lists the other (\d+) with the error "interrupted")?\n', line)
    check(m, "no interrupted line at the end of stderr: %r" % run.stderr[-400:])
    done = int(m.group(1))
    check(int(m.group(2)) == card.total, "interrupted line: %r" % line)
    check(int(AT) <= done < card.total, "stopped after %d of %d images" % (done, card.total))

    prefix = card.prefix_run(done, readonly)
    check(mask(run.stdout) == mask(prefix.stdout),
          "stdout is not the summary of the first %d images:\n%s\n--- want:\n%s" % (done, run.stdout, prefix.stdout))
    header = card.whole.stderr.split("\n", 1)[0] + "\n"
    progress = "".join("\r%d/%d  @RATE@ img/s  @LEFT@ left   " % (k, card.total)
                       for k in range(20, done + 1, 20))
    beside = "" if readonly else prefix.stderr.rsplit("\n", 2)[-2] + "\n"
    want = header + progress + "\n" + beside + line
    check(mask(run.stderr) == want, "stderr:\n%r\n--- want:\n%r" % (mask(run.stderr), want))

    got_csv = read(os.path.join(folder, "run.csv")).decode()
    check(got_csv == card.csv_after(done), "run-wide table differs from the whole run's first %d rows" % done)
    after = {rel: read(path) for rel, path in tree(os.path.join(folder, "card")).items()}
    want_tree = {rel: read(path) for rel, path in card.images.items()}
    want_tree[planted[0]] = planted[1]
    if not readonly:
        want_tree.update(card.beside_after(done))
    for rel in sorted(set(after) | set(want_tree)):
        check(rel in after, "missing on the card: " + rel)
        check(rel in want_tree, "velt wrote " + rel)
        check(after[rel] == want_tree[rel], "%s holds %r" % (rel, after[rel][:300]))
    check(not temporary_files(folder), "temporary files left: %s" % temporary_files(folder))
    return "stopped after %d of %d images, %d files beside the images" % (
        done, card.total, 0 if readonly else len(card.beside_after(done)))


def check_second_signal(card, name, run, folder, want_statuses):
    """What a run that a second signal ended must have left: whole files."""
    check(run.status in want_statuses,
          "status %s, want %s; stderr: %s" % (run.status, " or ".join(map(str, want_statuses)), run.stderr))
    check(run.stdout == "", "a summary after the second signal: " + run.stdout)
    check("velt: interrupted" not in run.stderr, "an interrupted line after the second signal")
    csv_path = os.path.join(folder, "run.csv")
    beside = {rel: read(path) for rel, path in tree(os.path.join(folder, "card")).items()
              if rel not in card.images}
    if not os.path.exists(csv_path):
        check(not beside, "files beside the images without the run-wide table: %s" % sorted(beside))
        return "ended before the run-wide table"
    got_csv = read(csv_path).decode()
    done = sum(1 for row in got_csv.splitlines()[1:] if not row.endswith(",interrupted"))
    check(got_csv == card.csv_after(done), "the run-wide table is not whole: %r" % got_csv[-300:])
    want = card.beside_after(done)
    for rel, data in sorted(beside.items()):
        if re.search(r"\.tmp", rel.rsplit("/", 1)[-1]):
            continue
        check(rel in want, "velt wrote " + rel)
        check(data == want[rel], "%s is not whole: %r" % (rel, data[:300]))
    strays = temporary_files(folder)
    return "ended after %d of %d images with %d of %d files beside the images, temporary files left %d%s" % (
        done, card.total, len(beside) - len(strays), len(want), len(strays),
        " (%s)" % " ".join(strays) if strays else "")


def main():
    if len(sys.argv) != 3:
        print("usage: signal_test.py VELT MAKE_CARD", file=sys.stderr)
        return 2
    velt_path, make_card = (os.path.abspath(a) for a in sys.argv[1:])
    runner = shlex.split(os.environ.get("VELT_RUNNER", ""))
    windows = velt_path.endswith(".exe")
    velt = runner + [velt_path]
    # Ctrl-C's status: 130 from the shell's rule (128 + SIGINT); Wine passes
    # on the low byte of STATUS_CONTROL_C_EXIT.
    first_status = 0xC000013A & 0xFF if windows else 130
    second_status = 0xC000013A & 0xFF if windows else -signal.SIGINT
    host_tools = os.environ.get("VELT_HOST_TOOLS")
    if windows and host_tools and os.path.exists(os.path.join(host_tools, "make_card")):
        make = [os.path.join(host_tools, "make_card")]
    else:
        make = (runner if windows else []) + [make_card]

    tmp = tempfile.mkdtemp()
    try:
        made = subprocess.run(make + [os.path.join(tmp, "src")], capture_output=True)
        if made.returncode != 0:
            raise Failure("make_card: " + made.stderr.decode())
        card = Card(velt, tmp)
        first = [("SIGINT", signal.SIGINT, False), ("SIGTERM", signal.SIGTERM, False),
                 ("SIGHUP -readonly", signal.SIGHUP, True), ("SIGINT -readonly", signal.SIGINT, True)]
        for n, (name, sig, readonly) in enumerate(first):
            if windows and sig != signal.SIGINT:
                print("case %s: Linux only (Wine ends the program without a console event)" % name)
                continue
            folder = card.start("first-%d" % n)
            # A table that an earlier run left in the last folder, which the
            # run never reaches.
            planted = (card.folders[-1] + "/" + card.table, b"an earlier run's table\n")
            with open(os.path.join(folder, "card", planted[0]), "wb") as f:
                f.write(planted[1])
            args = FLAGS + (["-readonly"] if readonly else []) + ["-o", "run.csv", "card"]
            run = Run(velt + args, folder, plan=[("progress", sig)])
            print("case %s: %s" % (name, check_first_signal(card, name, run, folder, readonly, planted,
                                                            first_status)))

        # An interrupted run can end within milliseconds of its signal, too
        # soon for a second one sent from here. On Linux the two signals
        # are made pending together while velt is stopped, so it takes both
        # at once (two kinds, since two of one kind would count as one);
        # whichever it takes second ends it. Wine gives SIGTERM no console
        # event and takes two pending SIGINTs as one, so there the second
        # Ctrl-C is tried only while velt writes beside the images. That
        # case sends its first signal at 200 images, which leaves some 200
        # files to write: time for the second to come among them.
        second = [("SIGINT, then SIGINT while writing beside the images",
                   [("late", signal.SIGINT), ("file", signal.SIGINT)], (second_status,))]
        if not windows:
            second.insert(0, ("SIGINT and SIGTERM at once", [("progress", (signal.SIGINT, signal.SIGTERM))],
                              (-signal.SIGINT, -signal.SIGTERM)))
        for n, (name, plan, statuses) in enumerate(second):
            folder = card.start("second-%d" % n)
            run = Run(velt + FLAGS + ["-o", "run.csv", "card"], folder, plan=plan,
                      watch=os.path.join(folder, "card", card.folders[0]))
            check(len(run.sent) == len(plan), "%s: the run ended before the second signal" % name)
            print("case %s: %s" % (name, check_second_signal(card, name, run, folder, statuses)))

        if not windows:
            # nohup's promise: a signal ignored from the start stays ignored.
            folder = card.start("nohup")
            run = Run(velt + FLAGS + ["-o", "run.csv", "card"], folder, plan=[("progress", signal.SIGHUP)],
                      ignore=(signal.SIGHUP,))
            check(run.status == 0, "nohup: status %s: %s" % (run.status, run.stderr))
            check(mask(run.stdout) == mask(card.whole.stdout), "nohup: stdout differs from the whole run's")
            check(mask(run.stderr) == mask(card.whole.stderr), "nohup: stderr differs from the whole run's")
            check(read(os.path.join(folder, "run.csv")).decode() == "".join(card.csv), "nohup: table differs")
            print("case SIGHUP ignored from the start (nohup): the whole run")
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
