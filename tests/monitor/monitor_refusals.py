#!/usr/bin/env python3
"""linkmeter-cli monitor refuses what it cannot run before touching a unit,
and says at once when the site records cannot be opened.
usage: monitor_refusals.py LINKMETER-CLI"""
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
work = tempfile.mkdtemp(prefix="lm-monitor-refusals-")
# A home whose Documents is a file: no store can be made under it.
blocked = os.path.join(work, "blocked")
os.makedirs(blocked)
open(os.path.join(blocked, "Documents"), "w").close()

missing = os.path.join(work, "no-such-file.json")
garbage = os.path.join(work, "garbage.json")
with open(garbage, "w") as f:
    f.write("not json")

# Configuration files others may change, or read while they hold a token.
shared_conf = os.path.join(work, "shared.conf")
with open(shared_conf, "w") as f:
    f.write("[monitor]\nevery = 30m\n")
os.chmod(shared_conf, 0o666)
readable_conf = os.path.join(work, "readable.conf")
with open(readable_conf, "w") as f:
    f.write("[monitor]\nwebhook = https://hooks.example.org/a?token=Secret\n")
os.chmod(readable_conf, 0o644)
MAIL = ["--mail-to", "ops@example.org"]
SECRET_CASES = [
    (["--smtp", "smtp://relay:Secret@mail.example.org", "--smtp-tls", "none", *MAIL], "would send it in the clear"),
    (["--webhook", "http://hooks.example.org/alert?token=Secret"], "in the clear to hooks.example.org"),
    (["--sync-server", "postgresql://alice:Secret%zz@db.example.org/team"], "is not a service name or URI"),
    (["--sync-server", "postgresql://alice@db.example.org/team?hostaddr=192.0.2.1&sslmode=require"],
     "needs sslmode=verify-full"),
    (["--config", shared_conf], "may be changed by others (mode 0666)"),
    (["--config", readable_conf], "may be read by others (mode 0644)"),
]

cases = [
    # (arguments, home, exit status, text on standard error)
    (["monitor"], work, 2, "--unit is required"),
    (["monitor", "--unit", "009A0011", "--every", "0s"], work, 2, "--every takes a duration"),
    (["monitor", "--unit", "009A0011", "--every", "5"], work, 2, "--every takes a duration"),
    (["monitor", "--unit", "009A0011", "--every", "8d"], work, 2, "--every takes a duration"),
    (["monitor", "--unit", "009A0011", "--probes", "0"], work, 2, "--probes takes a whole number"),
    (["monitor", "--unit", "009A0011", "--format", "json"], work, 2, "--format is not taken"),
    (["monitor", "--unit", "009A0011", "extra"], work, 2, "unexpected argument: extra"),
    (["monitor", "--unit", "009A0011", "--unit", "X"], work, 2, "linkmeter-cli monitor:"),
    (["--demo", "monitor", "--unit", "009A0011", "--every", "1h"], blocked, 6, "the site records cannot be opened"),
    # Files no retry can make readable end it at once, before any visit.
    (["--demo", "monitor", "--unit", "009A0011", "--registration", missing], work, 2, "cannot read " + missing),
    (["--demo", "monitor", "--unit", "009A0011", "--registration", work], work, 2, "it is a folder"),
    (["--demo", "monitor", "--unit", "009A0011", "--registration", garbage], work, 2, "holds no registration"),
    (["--demo", "monitor", "--unit", "009C0021", "--password-file", missing], work, 2, "cannot read " + missing),
]
# Refused with status 2 before any unit, saying why, and never repeating a
# password or token, both on starting and on --check-config.
for extra, why in SECRET_CASES:
    for check in ([], ["--check-config"]):
        cases.append((["--demo", "monitor", "--unit", "009A0011", *extra, *check], work, 2, why))
failures = 0
for args, home, status, text in cases:
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    try:
        run = subprocess.run([cli] + args, capture_output=True, text=True, env=env, timeout=60)
    except subprocess.TimeoutExpired:
        print(f"FAIL {args}: still running after 60 s")
        failures += 1
        continue
    if run.returncode != status or text not in run.stderr or run.stdout or "Secret" in run.stderr:
        print(f"FAIL {args}: status {run.returncode} (wanted {status}), stdout {run.stdout!r}\n{run.stderr}")
        failures += 1
stores = [name for _, _, names in os.walk(os.path.join(work, "Documents")) for name in names]
if stores:
    print(f"FAIL a refused monitor touched the site records: {stores}")
    failures += 1
sys.exit(1 if failures else 0)
