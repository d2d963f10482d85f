#!/usr/bin/env python3
"""`krynt demo` leaves nothing behind: its temporary directory (it holds
wrapped keys) is gone after a run that succeeds, after one that fails, and
after SIGINT, SIGTERM or SIGHUP in the middle of a run, and a missing
openssl command is named as what is missing. Each case runs the demo with
TMPDIR set to a folder of its own, which must be empty afterwards.

  demo_check.py KRYNT_TOOL
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

tool = sys.argv[1]
failures = []


def expect(cond, message):
    if not cond:
        failures.append(message)
    return cond


def stand_in(bin_dir, body):
    """An `openssl` in bin_dir that runs the shell text body."""
    os.makedirs(bin_dir, exist_ok=True)
    path = os.path.join(bin_dir, "openssl")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


def env_for(tmp, path):
    env = {k: v for k, v in os.environ.items() if k not in ("KRYNT_DEMO_KEEP", "KRYNT_VXS_KEYDIR")}
    env.update(TMPDIR=tmp, PATH=path)
    return env


def left(tmp):
    return sorted(os.listdir(tmp))


with tempfile.TemporaryDirectory() as scratch:
    real_path = os.environ.get("PATH", "/usr/bin:/bin")
    # A PATH with sh (the demo runs openssl through it) and nothing else.
    sh_dir = os.path.join(scratch, "sh-only")
    os.makedirs(sh_dir)
    os.symlink(shutil.which("sh"), os.path.join(sh_dir, "sh"))

    # Runs to the end: real openssl, a failing one, none at all.
    runs = [  # name, PATH, stand-in body (None: none), exit code, words in the output
        ("success", real_path, None, 0, ["demo done"]),
        ("openssl fails", None, "exit 1", 1, ["openssl crl (cross-check): refused", "demo failed"]),
        ("no openssl", sh_dir, None, 1, ["openssl command is not installed", "openssl package", "demo failed"]),
    ]
    for i, (name, path, body, code, words) in enumerate(runs):
        tmp = os.path.join(scratch, f"run{i}")
        os.makedirs(tmp)
        if body is not None:
            bin_dir = os.path.join(scratch, f"bin{i}")
            stand_in(bin_dir, body)
            path = bin_dir + ":" + sh_dir
        p = subprocess.run([tool, "demo"], env=env_for(tmp, path), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=300)
        expect(p.returncode == code, f"{name}: exit {p.returncode}, expected {code}\n{p.stdout}")
        for w in words:
            expect(w in p.stdout, f"{name}: the output lacks {w!r}\n{p.stdout}")
        expect(left(tmp) == [], f"{name}: left behind in TMPDIR: {left(tmp)}")
        if name == "no openssl":
            # Said before anything is made.
            expect("working in" not in p.stdout, f"{name}: the demo started its steps\n{p.stdout}")

    # Stopped by a signal while openssl runs (a stand-in that waits): the
    # demo ends by that signal, its child is ended, nothing is left.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        tmp = os.path.join(scratch, f"sig{sig.value}")
        os.makedirs(tmp)
        bin_dir = os.path.join(scratch, f"sigbin{sig.value}")
        pid_file = os.path.join(scratch, f"openssl{sig.value}.pid")
        stand_in(bin_dir, f"echo $$ > '{pid_file}'\nexec '{shutil.which('sleep')}' 60")
        p = subprocess.Popen([tool, "demo"], env=env_for(tmp, bin_dir + ":" + sh_dir), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 120
        while not os.path.exists(pid_file) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        if not expect(os.path.exists(pid_file), f"{sig.name}: the demo never ran openssl"):
            p.kill()
            p.communicate()
            continue
        time.sleep(0.1)  # the pid file is written; its writer is the waiting child
        expect(left(tmp) != [], f"{sig.name}: no temporary directory while the demo runs")
        p.send_signal(sig)
        try:
            out, _ = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            out, _ = p.communicate()
            expect(False, f"{sig.name}: the demo did not stop")
        expect(p.returncode == -sig.value, f"{sig.name}: exit {p.returncode}, expected death by the signal\n{out}")
        expect("temporary directory is removed" in out, f"{sig.name}: the output does not say so\n{out}")
        expect(left(tmp) == [], f"{sig.name}: left behind in TMPDIR: {left(tmp)}")
        child = int(open(pid_file).read().strip())
        for _ in range(100):
            try:
                with open(f"/proc/{child}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        break  # ended; only its new parent has yet to reap it
            except FileNotFoundError:
                break
            time.sleep(0.05)
        else:
            os.kill(child, signal.SIGKILL)
            expect(False, f"{sig.name}: the demo's openssl child {child} still runs")

if failures:
    print(f"demo_check: {len(failures)} failure(s)")
    for f in failures:
        print("  FAIL:", f)
    sys.exit(1)
print("demo_check: ok")
