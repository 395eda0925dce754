"""Hostile peers and faulty disks: a full file system, forged senders, long
continuation streams and floods cost the user neither files nor answers."""

import errno
import os
import re
import socket
import struct
import subprocess
import threading
import time

import lan
from waiting import poll

# A connect answered later than this was starved by the datagrams around it;
# an answer in time takes milliseconds, on a loaded machine under a second.
STARVED = 10.0
from lan import LanTestCase

GROUPS = b"[Vertrieb]\r\nMembers=PC1,PC2,\r\n\r\n"


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class FullDiskTest(LanTestCase):
    """The data directory is a small tmpfs that the test fills to the last block."""

    def setUp(self):
        super().setUp()
        self.a = self.lan.add_host("PC-A")
        self.p = self.lan.add_host("PC-P")
        self.probe = self.lan.probe(self.p)
        self.xdg = self.lan.new_xdg()
        self.xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        self.data = self.xdg.data_dir
        os.makedirs(self.data)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "palavero-e2e", self.data],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.data], check=False)
        self.groups_path = os.path.join(self.data, "PalaveroGroups.ini")
        with open(self.groups_path, "wb") as f:
            f.write(GROUPS)
        self.inst = self.start_ready(self.a, self.probe, xdg=self.xdg)
        self.filler = os.path.join(self.data, "filler")

    def fill(self):
        """Takes every free block of the file system."""
        with open(self.filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)

    def test_groups_datagram_on_a_full_disk_keeps_the_group_file(self):
        self.fill()
        self.probe.send(b"PC-P:KVPALAVEROGROUPS:[Neu]\nMembers=PC9,\n\n", self.a.addr)
        self.sync(self.inst, self.probe)
        self.assertEqual(read(self.groups_path), GROUPS)
        self.assertEqual(sorted(os.listdir(self.data)), ["PalaveroGroups.ini", "filler"])
        self.assertTrue(self.inst.running)

        # With room again, the next distribution is applied.
        os.remove(self.filler)
        self.probe.send(b"PC-P:KVPALAVEROGROUPS:[Neu]\nMembers=PC9,\n\n", self.a.addr)
        self.sync(self.inst, self.probe)
        self.assertEqual(read(self.groups_path), b"[Neu]\nMembers=PC9,\n\n")


def spoofed_udp(host, src, dst, data, port=lan.DEFAULT_PORT):
    """Sends one UDP datagram from host with a forged IPv4 source address."""
    udp = struct.pack("!HHHH", port, port, 8 + len(data), 0) + data
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                     socket.inet_aton(src), socket.inet_aton(dst))

    def send():
        s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        try:
            s.sendto(ip + udp, (dst, 0))
        finally:
            s.close()
    lan.in_netns(host.ns, send)


class ForgedSenderTest(LanTestCase):
    def setUp(self):
        super().setUp()
        self.a = self.lan.add_host("PC-A")
        self.p = self.lan.add_host("PC-P")
        self.probe = self.lan.probe(self.p)
        xdg = self.lan.new_xdg()
        xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        self.inst = self.start_ready(self.a, self.probe, xdg=xdg)
        self.log_path = os.path.join(xdg.data_dir, "Palavero.Log")

    def test_forged_sender_names_are_not_listed_shown_or_answered(self):
        since = self.probe.mark()
        for name in (b"*", b"A,B,C", b"<Vertrieb>", b"10.75.0.3", b'"PC-P"', b"PC P", b"PC\tP"):
            with self.subTest(name=name):
                self.probe.send(name + b":KVPALAVEROCONNECT:", self.a.addr)
                self.probe.send(name + b":KVPALAVERODATA:Antwort an alle", self.a.addr)
                self.sync(self.inst, self.probe)
        self.assertEqual(self.inst.matching("target added"), [])
        self.assertIsNone(read(self.log_path))
        self.assertEqual(self.probe.datagrams(src=self.a.addr, data=b"PC-A:KVPALAVEROREFRESH:", since=since), [])

        # A real name still is.
        self.probe.send(b"PC-P:KVPALAVEROCONNECT:", self.a.addr)
        self.probe.wait(src=self.a.addr, data=b"PC-A:KVPALAVEROREFRESH:", since=since)
        self.inst.wait_line("palavero.targets: target added: PC-P 10.77.0.2")

    def test_datagrams_from_the_network_address_are_dropped(self):
        spoofed_udp(self.p, lan.SUBNET + "0", self.a.addr, b"PC-X:KVPALAVEROCONNECT:")
        spoofed_udp(self.p, lan.SUBNET + "0", self.a.addr, b"PC-X:KVPALAVERODATA:Hallo")
        # The same forged from an ordinary address passes, and shows the datagrams arrive.
        spoofed_udp(self.p, lan.SUBNET + "9", self.a.addr, b"PC-Y:KVPALAVEROREFRESH:")
        self.inst.wait_line("palavero.targets: target added: PC-Y 10.77.0.9")
        self.sync(self.inst, self.probe)
        self.assertEqual(self.inst.matching("PC-X"), [])
        self.assertIsNone(read(self.log_path))


class StreamTest(LanTestCase):
    def setUp(self):
        super().setUp()
        self.a = self.lan.add_host("PC-A")
        self.p = self.lan.add_host("PC-P")
        self.q = self.lan.add_host("PC-Q")
        self.probe = self.lan.probe(self.p)
        self.asker = self.lan.probe(self.q)
        xdg = self.lan.new_xdg()
        xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        self.inst = self.start_ready(self.a, self.probe, xdg=xdg)
        self.log_path = os.path.join(xdg.data_dir, "Palavero.Log")

    def connect_answer_time(self, during, size):
        """Runs during() on a thread, which sends datagrams of size bytes to
        PC-A; once PC-A has handled the first of them, PC-Q sends a connect
        datagram. Returns the seconds until PC-A's refresh answer reached PC-Q."""
        first = re.compile(r"palavero\.status: %d Bytes empfangen " % size)
        seen = self.inst.count(first)
        worker = threading.Thread(target=during)
        worker.start()
        self.inst.wait_line(first, count=seen + 1)
        since = self.asker.mark()
        sent = time.monotonic()
        self.asker.send(b"PC-Q:KVPALAVEROCONNECT:", self.a.addr)
        answer = self.asker.wait(src=self.a.addr, data=b"PC-A:KVPALAVEROREFRESH:", since=since, timeout=60)
        worker.join()
        return answer[0].t - sent

    def test_continuation_stream_keeps_presence_answered(self):
        self.probe.send(b"PC-P:KVPALAVERODATA:Anfang", self.a.addr)
        parts = [b"KVPALAVEROPART" + bytes([97 + i % 26]) * 300 for i in range(500)]

        def stream():
            for i, part in enumerate(parts):
                self.probe.send(b"PC-P:KVPALAVERODATA:" + part, self.a.addr)
                if i % 25 == 24:
                    time.sleep(0.02)

        took = self.connect_answer_time(stream, len(b"PC-P:KVPALAVERODATA:" + parts[0]))
        print("connect answered during 500 continuations after %.3f s" % took)
        # Answered while the stream pours in, not after it (the figure itself
        # is bench/flood's; the bound only tells a starved answer).
        self.assertLess(took, STARVED)
        self.sync(self.inst, self.probe)
        # Every continuation is in the log, in order, as received.
        log = read(self.log_path)
        self.assertTrue(log.endswith(b"Anfang\r\n" + b"".join(p[len(b"KVPALAVEROPART"):] for p in parts)))

    def test_flood_keeps_presence_answered_and_memory_bounded(self):
        self.sync(self.inst, self.probe)
        idle = self.inst.resident_kib()
        flood_socket = self.p.udp_socket()
        self.addCleanup(flood_socket.close)
        # Bounded in count, so that handling all of it stays within CI time.
        count = 10000
        started = [0.0, 0.0]

        def flood():
            payload = b"PC-P:KVPALAVERODATA:Flut " + b"f" * 100
            started[0] = time.monotonic()
            for _ in range(count):
                flood_socket.sendto(payload, (self.a.addr, lan.DEFAULT_PORT))
            started[1] = time.monotonic()

        took = self.connect_answer_time(flood, len(b"PC-P:KVPALAVERODATA:Flut " + b"f" * 100))
        peak = self.inst.resident_kib()
        poll(lambda: (read(self.log_path) or b"").count(b"Nachricht von PC-P") >= count, timeout=120)
        done = time.monotonic()
        after = self.inst.resident_kib()
        logged = (read(self.log_path) or b"").count(b"Nachricht von PC-P")
        print("flood: %d datagrams sent in %.2f s, %d shown and logged in %.1f s (%.0f/s); connect answered "
              "after %.3f s; memory %d MiB idle, %d MiB during, %d MiB after"
              % (count, started[1] - started[0], logged, done - started[0], logged / (done - started[0]), took,
                 idle // 1024, peak // 1024, after // 1024))
        self.assertLess(took, STARVED)
        self.assertLess(after - idle, 64 * 1024)
        self.assertTrue(self.inst.running)


if __name__ == "__main__":
    lan.main()
