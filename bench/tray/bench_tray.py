#!/usr/bin/env python3
"""Weeks in the tray: private memory of a running program as messages arrive.

Two hosts in network namespaces: PC-A runs palavero with its window (offscreen)
and the log on; PC-P sends DATA messages of 300 to 390 characters from 200
computer names, one at a time once PC-A has logged the one before (or in
batches of PALAVERO_BENCH_BATCH), as an office sends them over weeks. Prints PC-A's private memory
(private clean and dirty pages) after 1 000, 10 000 and 100 000 messages and
the growth between the last two. Needs root (namespaces).

    bench_tray.py [--messages N ...] [--display :N]
    bench_tray.py --smoke    1 000 messages; checks that every one was logged
"""

import argparse
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
os.environ.setdefault("PALAVERO_BIN", os.path.join(HERE, "..", "..", "build", "palavero"))
import lan  # noqa: E402

BATCH = int(os.environ.get("PALAVERO_BENCH_BATCH", "1"))


def private_kib(pid):
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def log_entries(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"Nachricht von PC-")
    except OSError:
        return 0


def soak(marks, display=None):
    """Private memory in KiB after each number of messages in marks; on an X
    display (its window, tray and balloons) when one is given."""
    rng = random.Random(7)
    with lan.Lan() as net:
        a = net.add_host("PC-A")
        p = net.add_host("PC-P")
        probe = net.probe(p)
        xdg = net.new_xdg()
        xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        log_path = os.path.join(xdg.data_dir, "Palavero.Log")
        env = {"QT_LOGGING_RULES": "palavero.*=false"}
        if display:
            env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
        inst = net.start(a, xdg=xdg, env=env)
        probe.wait(src=a.addr, data=b"PC-A:KVPALAVEROCONNECT:", count=2)
        sock = p.udp_socket()
        words = [b"Besprechung", b"morgen", b"um", b"zehn", b"Uhr", b"bitte", b"Unterlagen", b"mitbringen",
                 b"Gr\xfc\xdfe", b"aus", b"dem", b"B\xfcro", b"siehe", b"www.example.com/seite"]
        figures = {}
        sent = 0
        for mark in sorted(marks):
            while sent < mark:
                for _ in range(min(BATCH, mark - sent)):
                    text = b" ".join(rng.choice(words) for _ in range(60))[:rng.randint(300, 390)]
                    sock.sendto(b"PC-%03d:KVPALAVERODATA:" % rng.randrange(200) + text, (a.addr, lan.DEFAULT_PORT))
                    sent += 1
                # The next batch once this one is in the log: nothing is lost to a full buffer.
                deadline = time.monotonic() + 120
                while log_entries(log_path) < sent:
                    if time.monotonic() > deadline:
                        raise AssertionError("%d of %d messages logged" % (log_entries(log_path), sent))
                    time.sleep(0.02)
            time.sleep(1)
            figures[mark] = private_kib(inst.proc.pid)
        sock.close()
        return figures


def smoke():
    lan.palavero_bin()
    lan.require_namespaces()
    try:
        soak([1000])
    except AssertionError as missing:
        return [str(missing)]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", type=int, nargs="+", default=[1000, 10000, 100000])
    parser.add_argument("--display", help="an X display for the window (default: offscreen)")
    args = lan.bench_arguments(parser, smoke)
    figures = soak(args.messages, args.display)
    for mark, kib in sorted(figures.items()):
        print("after %7d messages: private memory %8.1f MiB" % (mark, kib / 1024))
    marks = sorted(figures)
    if len(marks) >= 2:
        a, b = marks[-2], marks[-1]
        print("growth from %d to %d messages: %.1f MiB (%.2f KiB per message)"
              % (a, b, (figures[b] - figures[a]) / 1024, (figures[b] - figures[a]) / (b - a)))
    print("target: private memory levels off once the kept text is at its bound (a few MiB over 90 000 messages)")


if __name__ == "__main__":
    main()
