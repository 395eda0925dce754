#!/usr/bin/env python3
"""A flood of connect and data datagrams from one computer of the LAN.

Three hosts in network namespaces: PC-A runs palavero with the log on, PC-P
sends DATA and CONNECT datagrams (nine to one) at a steady rate for a while
from a process of its own, PC-Q sends one connect during the flood and one
two seconds after it and times PC-A's answers. Prints the rate PC-P reached,
the DATA per second that PC-A showed and logged (log entries over the time
from the first datagram to the last entry), how many the kernel and the
program's queue dropped, the two answer times and PC-A's memory at idle, at
its peak and after. Needs root (namespaces).

With --names N PC-P sends REFRESH datagrams, each with a new name of N
bytes: prints the names sent and PC-A's memory at idle, at its peak and
after, and whether it said once that its list is full.

With --connects PC-P sends only CONNECT datagrams, and PC-Q sends messages
to PC-A while they pour in: prints the answers PC-A broadcast per second
during the flood and how many of PC-Q's messages were not shown and logged.

    bench_flood.py [--connects | --names N] [--rate N] [--seconds S] [--rounds N]
    bench_flood.py --smoke    2 000 datagrams/s for 1 s, one round of each
                              kind; checks that both connects were answered,
                              that every DATA sent was logged when the kernel
                              dropped none, that every message of PC-Q was
                              logged and that the connects were answered
                              together, not one by one
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
os.environ.setdefault("PALAVERO_BIN", os.path.join(HERE, "..", "..", "build", "palavero"))
import lan  # noqa: E402

# Runs in PC-P: sends at `rate` datagrams per second for `seconds`, in slices of
# 5 ms, and prints how many it sent, in how long and how many of them were DATA.
SENDER = r"""
import socket, sys, time
target, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
data = [b"PC-P:KVPALAVERODATA:Flut %d " % i + b"f" * 80 for i in range(9)]
mixed = data + [b"PC-P:KVPALAVEROCONNECT:"]
if sys.argv[4:] == ["connects"]:
    data, mixed = [], [b"PC-P:KVPALAVEROCONNECT:"] * 10
# "names N": refresh datagrams, each with a new name of N bytes.
name_length = int(sys.argv[5]) if sys.argv[4:5] == ["names"] else 0
slice_ = 0.005
per_slice = max(1, int(rate * slice_))
sent = data_sent = 0
started = time.monotonic()
end = started + seconds
next_slice = started
while time.monotonic() < end:
    for i in range(per_slice):
        try:
            if name_length:
                s.sendto(b"PC-%0*d:KVPALAVEROREFRESH:" % (name_length - 3, sent), (target, 3030))
            else:
                s.sendto(mixed[i % 10], (target, 3030))
            sent += 1
            data_sent += i % 10 < 9
        except OSError:
            pass
    next_slice += slice_
    pause = next_slice - time.monotonic()
    if pause > 0:
        time.sleep(pause)
print(sent, time.monotonic() - started, data_sent, flush=True)
"""


def udp_counter(host, name):
    out = subprocess.run(["ip", "netns", "exec", host.ns, "cat", "/proc/net/snmp"], capture_output=True,
                         text=True, check=True).stdout.splitlines()
    udp = [line.split() for line in out if line.startswith("Udp:")]
    return int(udp[1][udp[0].index(name)])


def memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def log_entries(path, sender=b"PC-P"):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"Nachricht von " + sender)
    except OSError:
        return 0


def settled_log_entries(path, sender=b"PC-P", quiet=3):
    """The log entries of sender once no new one came for quiet seconds, and when the last came."""
    last, still = -1, time.monotonic()
    while time.monotonic() - still < quiet:
        now = log_entries(path, sender)
        if now != last:
            last, still = now, time.monotonic()
        time.sleep(0.2)
    return last, still


def answer_time(asker, a, timeout, connect=b"PC-Q:KVPALAVEROCONNECT:"):
    """Seconds to PC-A's answer to a connect; AssertionError without one within timeout."""
    since = asker.mark()
    sent = time.monotonic()
    asker.send(connect, a.addr)
    answer = asker.wait(src=a.addr, data=b"PC-A:KVPALAVEROREFRESH:", since=since, timeout=timeout)
    return answer[0].t - sent


def start_pc_a(net, others):
    """PC-A running palavero with the log on, once it has announced itself, and
    a probe on each of the other hosts (by name). Returns PC-A, its instance,
    its log's path and the probes."""
    a = net.add_host("PC-A")
    probes = [net.probe(net.add_host(name)) for name in others]
    xdg = net.new_xdg()
    xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
    inst = net.start(a, xdg=xdg, env={"QT_LOGGING_RULES": "palavero.net.warning=true"})
    probes[0].wait(src=a.addr, data=b"PC-A:KVPALAVEROCONNECT:", count=2)
    # Started and idle once it has answered a connect of its own.
    answer_time(probes[0], a, 60, b"PC-X:KVPALAVEROCONNECT:")
    return a, inst, os.path.join(xdg.data_dir, "Palavero.Log"), probes


class PeakMemory:
    """The highest resident memory of a process, sampled every 0.1 s on a thread."""

    def __init__(self, pid):
        self.pid = pid
        self.idle = self.peak = memory_kib(pid)
        self.sampling = True
        self.thread = threading.Thread(target=self._sample)
        self.thread.start()

    def _sample(self):
        while self.sampling:
            self.peak = max(self.peak, memory_kib(self.pid))
            time.sleep(0.1)

    def stop(self):
        self.sampling = False
        self.thread.join()
        return self.peak


def one_round(rate, seconds, answer_timeout=120):
    """The figures of one round, and the DATA datagrams sent."""
    with lan.Lan() as net:
        a, inst, log_path, (probe, asker) = start_pc_a(net, ["PC-P", "PC-Q"])
        p = probe.host
        pid = inst.proc.pid
        drops_before = udp_counter(a, "RcvbufErrors")
        memory = PeakMemory(pid)
        started = time.monotonic()
        sender = net.spawn(p, [sys.executable, "-c", SENDER, a.addr, str(rate), str(seconds)],
                           stdout=subprocess.PIPE, text=True)
        time.sleep(min(2.0, seconds / 2))
        during = answer_time(asker, a, answer_timeout)
        out, _ = sender.communicate(timeout=seconds + 60)
        sent, sending, data_sent = out.split()
        sent, sending, data_sent = int(sent), float(sending), int(data_sent)
        time.sleep(2)
        after = answer_time(asker, a, answer_timeout)

        last, still = settled_log_entries(log_path)
        handled_in = still - started
        memory.stop()
        settled = memory_kib(pid)
        return {
            "sent per second": sent / sending,
            "DATA shown and logged": last,
            "DATA per second shown and logged": last / handled_in,
            "kernel drops": udp_counter(a, "RcvbufErrors") - drops_before,
            "queue-full reports": len(inst.matching("receive queue full")),
            "connect answered during (s)": during,
            "connect answered 2 s after (s)": after,
            "memory idle (MiB)": memory.idle / 1024,
            "memory peak (MiB)": memory.peak / 1024,
            "memory after (MiB)": settled / 1024,
        }, data_sent


def connect_round(rate, seconds, messages=40):
    """The figures of one round of connects only, with PC-Q's messages during it."""
    with lan.Lan() as net:
        a, _inst, log_path, (probe, asker) = start_pc_a(net, ["PC-P", "PC-Q"])
        p = probe.host
        drops_before = udp_counter(a, "RcvbufErrors")
        answers_before = udp_counter(a, "OutDatagrams")
        sender = net.spawn(p, [sys.executable, "-c", SENDER, a.addr, str(rate), str(seconds), "connects"],
                           stdout=subprocess.PIPE, text=True)
        # PC-Q's messages are spread over the middle of the flood: each goes
        # once PC-A has received its share more of the connects.
        received_before = udp_counter(a, "InDatagrams")
        flood = rate * seconds
        for i in range(messages):
            due = flood / 4 + i * flood / 2 / messages
            while sender.poll() is None and udp_counter(a, "InDatagrams") - received_before < due:
                time.sleep(0.01)
            asker.send(b"PC-Q:KVPALAVERODATA:Probe %d" % i, a.addr)
        out, _ = sender.communicate(timeout=seconds + 60)
        sent, sending, _ = out.split()
        sent, sending = int(sent), float(sending)
        answers = udp_counter(a, "OutDatagrams") - answers_before
        # Every message logged, or as many as came within a generous while.
        deadline = time.monotonic() + 60
        while log_entries(log_path, b"PC-Q") < messages and time.monotonic() < deadline:
            time.sleep(0.1)
        logged = log_entries(log_path, b"PC-Q")
        return {
            "connects sent per second": sent / sending,
            "answers per second": answers / sending,
            "PC-Q messages lost": messages - logged,
            "kernel drops": udp_counter(a, "RcvbufErrors") - drops_before,
        }, sent


def names_round(rate, seconds, length):
    """The figures of one round of refreshes with ever new names."""
    with lan.Lan() as net:
        a, inst, _log, (probe,) = start_pc_a(net, ["PC-P"])
        p = probe.host
        pid = inst.proc.pid
        memory = PeakMemory(pid)
        sender = net.spawn(p, [sys.executable, "-c", SENDER, a.addr, str(rate), str(seconds), "names", str(length)],
                           stdout=subprocess.PIPE, text=True)
        out, _ = sender.communicate(timeout=seconds + 60)
        sent = int(out.split()[0])
        time.sleep(5)
        memory.stop()
        return {
            "names sent": sent,
            "memory idle (MiB)": memory.idle / 1024,
            "memory peak (MiB)": memory.peak / 1024,
            "memory after (MiB)": memory_kib(pid) / 1024,
            "list full said": len(inst.matching("Liste voll")),
        }


def smoke():
    lan.palavero_bin()
    lan.require_namespaces()
    wrong = []
    try:
        figures, data_sent = one_round(2000, 1, answer_timeout=10)
    except AssertionError as missing:  # a connect not answered
        return [str(missing)]
    logged, drops = figures["DATA shown and logged"], figures["kernel drops"]
    if drops == 0 and logged != data_sent:
        wrong.append("%d of %d DATA logged, none dropped by the kernel" % (logged, data_sent))
    figures, connects = connect_round(2000, 2)
    if figures["PC-Q messages lost"]:
        wrong.append("%d messages of PC-Q lost during a flood of connects" % figures["PC-Q messages lost"])
    answers = figures["answers per second"] * connects / figures["connects sent per second"]
    if answers * 10 > connects:
        wrong.append("%d answers to %d connects" % (answers, connects))
    return wrong


def report(rounds):
    for key in rounds[0]:
        values = [r[key] for r in rounds]
        print("%-34s min %10.2f  median %10.2f  max %10.2f" % (key, min(values), statistics.median(values),
                                                              max(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=float, default=100000)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--connects", action="store_true", help="connects only, and messages from another peer")
    parser.add_argument("--names", type=int, metavar="N", help="refreshes with ever new names of N bytes")
    args = lan.bench_arguments(parser, smoke)
    if args.names:
        rounds = [names_round(args.rate, args.seconds, args.names) for _ in range(args.rounds)]
        print("refreshes with ever new names of %d bytes, %.0f/s for %.0f s, %d rounds"
              % (args.names, args.rate, args.seconds, args.rounds))
        report(rounds)
        print("targets: memory under 300 MiB at any time, the full list said once")
        return
    if args.connects:
        rounds = [connect_round(args.rate, args.seconds)[0] for _ in range(args.rounds)]
        print("flood of %.0f connect datagrams/s for %.0f s, %d rounds" % (args.rate, args.seconds, args.rounds))
        report(rounds)
        print("targets: about 10 answers per second during the flood, no message of another peer lost")
        return
    rounds = [one_round(args.rate, args.seconds)[0] for _ in range(args.rounds)]
    print("flood of %.0f datagrams/s (DATA and CONNECT, nine to one) for %.0f s, %d rounds"
          % (args.rate, args.seconds, args.rounds))
    report(rounds)
    print("targets: >= 10000 DATA/s shown and logged, connect answered within 1 s, memory after < idle + 64 MiB")


if __name__ == "__main__":
    main()
