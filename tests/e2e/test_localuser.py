"""Hostile local users and careless scripts, with the program run as an
ordinary user (not root): endless and silent standard input, a squatter in a
shared runtime folder, files that only look like the program's own, a pipe and
/dev/zero as stores, many connections to the local socket, --listen with an
output nobody reads, and a second account after the user's messages."""

import os
import pwd
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

import lan
from lan import LanTestCase
from waiting import poll, wait_until

NO_DISPLAY = {"QT_QPA_PLATFORM": "xcb"}
# Another account of the same computer, not the program's user.
OTHER_USER = "daemon"
MIB = 1024  # in KiB, as resident_kib() counts


class LocalUserTest(LanTestCase):
    def setUp(self):
        super().setUp()
        self.a = self.lan.add_host("PC-A")
        self.b = self.lan.add_host("PC-B")
        self.probe_b = self.lan.probe(self.b)

    def start_user(self, args=(), xdg=None, **kw):
        """Starts the program in PC-A as the ordinary user."""
        xdg = xdg or self.lan.new_xdg()
        return self.lan.start(self.a, args, xdg=xdg, wrapper=self.lan.ordinary_user(xdg), **kw)

    def as_other_user(self, *cmd):
        """Runs cmd as OTHER_USER; returns the CompletedProcess."""
        pw = pwd.getpwnam(OTHER_USER)
        return subprocess.run(["setpriv", "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid, "--clear-groups",
                               "--"] + list(cmd), capture_output=True, text=True)

    def wait_logged(self, inst, log, text):
        def logged():
            with open(log, "rb") as f:
                return text in f.read()
        if not poll(lambda: os.path.exists(log) and logged(), timeout=60):
            self.fail("%r not in the log; the program said:\n%s" % (text, inst.log_tail()))

    def assert_ends_on(self, inst, sig, status):
        """The signal ends the program within a second, with the exit status."""
        started = time.monotonic()
        inst.signal(sig)
        try:
            inst.proc.wait(lan.DEFAULT_TIMEOUT)  # the end of the process, not of our reading its output
        except subprocess.TimeoutExpired:
            pass
        ended = time.monotonic()
        self.assertEqual(inst.wait_exit(), status, inst.log_tail())
        self.assertLess(ended - started, 1.0)

    def test_another_account_reads_none_of_the_messages(self):
        xdg = self.lan.new_xdg()
        xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        wrapper = self.lan.ordinary_user(xdg)
        # Folders that every account may pass through and list, as many homes have.
        for folder in (xdg.root, xdg.data, xdg.config):
            os.chmod(folder, 0o755)
        inst = self.start_ready(self.a, self.probe_b, xdg=xdg, wrapper=wrapper)
        self.probe_b.send(b"PC-B:KVPALAVERODATA:Vertraulich", self.a.addr)
        log = os.path.join(xdg.data_dir, "Palavero.Log")
        self.wait_logged(inst, log, b"Vertraulich")
        self.assertEqual(stat.S_IMODE(os.stat(xdg.data_dir).st_mode), 0o700)
        for name in os.listdir(xdg.data_dir):
            self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(xdg.data_dir, name)).st_mode) & 0o077, 0, name)
        for cmd in (["cat", log], ["ls", xdg.data_dir], ["touch", os.path.join(xdg.data_dir, "fremd")]):
            r = self.as_other_user(*cmd)
            self.assertNotEqual(r.returncode, 0, cmd)
            self.assertIn("Permission denied", r.stderr, cmd)
        self.assertEqual(inst.count("palavero.boxes"), 0, inst.log_tail())

    def test_a_log_planted_as_a_link_by_another_account_is_not_followed(self):
        xdg = self.lan.new_xdg()
        xdg.write_settings(SaveHistory="1", Sound="0", Music="0")
        start_file = os.path.join(xdg.root, ".bashrc")
        with open(start_file, "wb") as f:
            f.write(b"# meine Shell\n")
        wrapper = self.lan.ordinary_user(xdg)
        for folder in (xdg.root, xdg.data):
            os.chmod(folder, 0o755)
        # A data folder that is not the user's and that every account may write to.
        os.makedirs(xdg.data_dir)
        os.chmod(xdg.data_dir, 0o777)
        log = os.path.join(xdg.data_dir, "Palavero.Log")
        r = self.as_other_user("ln", "-s", start_file, log)
        self.assertEqual(r.returncode, 0, r.stderr)
        inst = self.start_ready(self.a, self.probe_b, xdg=xdg, wrapper=wrapper)
        self.probe_b.send(b"PC-B:KVPALAVERODATA:echo eingeschleust", self.a.addr)
        # Shown, and the user is told why it is not in the log.
        inst.wait_line("palavero.status: %d Bytes empfangen" % len(b"PC-B:KVPALAVERODATA:echo eingeschleust"))
        inst.wait_line("Verknüpfung")
        with open(start_file, "rb") as f:
            self.assertEqual(f.read(), b"# meine Shell\n")
        self.assertTrue(os.path.islink(log))
        self.assertTrue(inst.running)

    def test_a_second_user_finds_the_port_taken_and_still_sends(self):
        xdg = self.lan.new_xdg()
        first = self.start_ready(self.a, self.probe_b, xdg=xdg, wrapper=self.lan.ordinary_user(xdg))
        mark = self.probe_b.mark()
        # root is the second user logged on at PC-A.
        second = self.lan.start(self.a)
        second.wait_line("Palavero läuft auf diesem Computer bereits für einen anderen Benutzer; Nachrichten an "
                         "diesen Computer erreichen nur ihn.")
        self.assertEqual(second.count("kann nicht eingerichtet werden"), 0, second.log_tail())
        # Sending works: a message handed to the second instance reaches PC-B.
        r = self.lan.run(self.a, ["--send", "PC-B"], input="Grüße von root".encode("utf-8"), xdg=second.xdg)
        self.assertEqual(r.returncode, 0, r.stderr)
        data = b"PC-A:KVPALAVERODATA:Gr\xfc\xdfe von root"
        got = self.probe_b.wait(src=self.a.addr, data=data, since=mark)
        self.assertNotEqual(got[0].sport, lan.DEFAULT_PORT)
        # It neither announced nor, when it ends, withdrew the computer.
        second.signal(signal.SIGTERM)
        second.wait_exit()
        self.sync(first, self.probe_b)
        from_second = [d.data for d in self.probe_b.datagrams(src=self.a.addr, since=mark)
                       if d.sport != lan.DEFAULT_PORT]
        self.assertEqual(from_second, [data])
        self.assertTrue(first.running)

    def test_send_reads_a_bounded_input_and_hears_signals(self):
        yes = subprocess.Popen(["yes", "endlos"], stdout=subprocess.PIPE)
        self.addCleanup(yes.kill)
        inst = self.start_user(["--send", "10.77.0.2"], env=NO_DISPLAY, stdin=yes.stdout)
        yes.stdout.close()
        self.assertEqual(inst.wait_exit(), 1, inst.log_tail())
        self.assertEqual(inst.matching("palavero:"), ["palavero: Text der Nachricht ist zu lang, bitte kürzen!"])
        # Input that never comes: SIGTERM and Ctrl+C end it at once.
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                inst = self.start_user(["--send", "10.77.0.2"], env=NO_DISPLAY, stdin=subprocess.PIPE)
                poll(inst.reading_input)
                self.assertTrue(inst.running)
                self.assert_ends_on(inst, sig, 1)
                inst.proc.stdin.close()
        self.assertEqual(self.probe_b.datagrams(src=self.a.addr), [])

    def test_a_runtime_folder_others_can_write_is_not_used(self):
        # Another user (root here) listens on the name in a folder of mode 1777.
        shared = os.path.join(self.lan.tmp, "shared-runtime")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.chmod(self.lan.tmp, 0o711)
        squatter = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        squatter.bind(os.path.join(shared, "PALAVERO.MUTEX"))
        os.chmod(os.path.join(shared, "PALAVERO.MUTEX"), 0o777)
        squatter.listen(16)
        heard = []

        def listen():
            while True:
                try:
                    conn, _ = squatter.accept()
                except OSError:
                    return
                heard.append(conn.recv(65536))
                conn.close()
        threading.Thread(target=listen, daemon=True).start()
        self.addCleanup(squatter.close)

        xdg = self.lan.new_xdg()
        wrapper = self.lan.ordinary_user(xdg)
        env = {"XDG_RUNTIME_DIR": shared}
        inst = self.start_ready(self.a, self.probe_b, xdg=xdg, env=env, wrapper=wrapper)
        r = self.lan.run(self.a, ["--send", "10.77.0.2", "GEHEIM passwort 1234"], xdg=xdg,
                         env=dict(env, **NO_DISPLAY), wrapper=wrapper)
        self.assertEqual(r.returncode, 0, r.stderr)
        got = self.probe_b.wait(src=self.a.addr, data=b"PC-A:KVPALAVERODATA:GEHEIM passwort 1234")
        self.assertEqual(got[0].sport, 3030)  # handed to the user's own instance
        # A second start finds that instance too, and nothing reached the squatter.
        r = self.lan.run(self.a, [], xdg=xdg, env=env, wrapper=wrapper)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(inst.running)
        self.assertEqual(heard, [])

    def test_a_start_removes_only_its_own_leftovers(self):
        xdg = self.lan.new_xdg()
        config = os.path.join(xdg.config, "Korvel")
        xdg.write_settings(Sound="0")
        os.makedirs(xdg.data_dir)
        users = [os.path.join(xdg.data_dir, "PalaveroTB.ini.backup"),
                 os.path.join(xdg.data_dir, "PalaveroGroups.ini.sicher"),
                 os.path.join(config, "Palavero.conf.backup")]
        leftovers = [os.path.join(xdg.data_dir, "PalaveroGroups.ini.Ab12Cd.palavero-neu"),
                     os.path.join(config, "Palavero.conf.x1Y2z3.palavero-neu")]
        an_hour_ago = time.time() - 3600
        for path in users + leftovers:
            with open(path, "wb") as f:
                f.write(b"[Sicher]\r\nMembers=PC1,\r\n")
            os.utime(path, (an_hour_ago, an_hour_ago))
        self.start_ready(self.a, self.probe_b, xdg=xdg, wrapper=self.lan.ordinary_user(xdg))
        # The endpoint opens and announces before the data folder is looked
        # at: the leftovers go soon after, not before the announcement.
        wait_until(lambda: not any(os.path.exists(path) for path in leftovers), "the leftovers removed")
        for path in users:
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"[Sicher]\r\nMembers=PC1,\r\n")

    def test_a_pipe_or_dev_zero_as_stores_neither_hangs_nor_grows_the_start(self):
        for kind in ("fifo", "zero"):
            with self.subTest(kind=kind):
                xdg = self.lan.new_xdg()
                config = os.path.join(xdg.config, "Korvel")
                os.makedirs(config)
                os.makedirs(xdg.data_dir)
                stores = [os.path.join(config, "Palavero.conf"), os.path.join(xdg.data_dir, "PalaveroGroups.ini")]
                for path in stores:
                    if kind == "fifo":
                        os.mkfifo(path)
                    else:
                        os.symlink("/dev/zero", path)
                mark = self.probe_b.mark()
                inst = self.start_user(xdg=xdg)
                # The settings did not hold up the first connect, the group file
                # is said to be unreadable, with the reason.
                self.probe_b.wait(src=self.a.addr, data=b"PC-A:KVPALAVEROCONNECT:", since=mark)
                inst.wait_line("box: Die Gruppendatei kann nicht gelesen werden: " + stores[1])
                inst.wait_line("Unter diesem Namen besteht keine gewöhnliche Datei.")
                self.assertLess(inst.resident_kib(), 200 * MIB)
                self.assert_ends_on(inst, signal.SIGTERM, 0)

    def test_many_connections_to_the_local_socket_keep_memory_flat(self):
        xdg = self.lan.new_xdg()
        inst = self.start_ready(self.a, self.probe_b, xdg=xdg, wrapper=self.lan.ordinary_user(xdg))
        self.sync(inst, self.probe_b)
        before = inst.resident_kib()
        # 3 000 connections of the same user, each sending 128 KiB and holding on.
        flood = (
            "import os, resource, socket, sys, time\n"
            "resource.setrlimit(resource.RLIMIT_NOFILE, (8192, 8192))\n"
            "path, conns, taken = sys.argv[1], [], 0\n"
            "for i in range(3000):\n"
            "    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
            "    s.setblocking(False)\n"
            "    try:\n"
            "        s.connect(path)\n"
            "        taken += s.send(b'SEND\\n' + b'\\0\\0\\0\\1\\0\\1\\0\\0' + b'x' * (128 * 1024))\n"
            "    except OSError:\n"
            "        pass\n"
            "    conns.append(s)\n"
            "print(taken, flush=True)\n"
            "# Held until the instance has closed each one (answered or turned away).\n"
            "deadline = time.monotonic() + 30\n"
            "while conns and time.monotonic() < deadline:\n"
            "    for s in list(conns):\n"
            "        try:\n"
            "            if not s.recv(65536):\n"
            "                conns.remove(s)\n"
            "        except BlockingIOError:\n"
            "            pass\n"
            "        except OSError:\n"
            "            conns.remove(s)\n"
            "    time.sleep(0.05)\n")
        helper = subprocess.run(self.lan.ordinary_user(xdg) + [sys.executable, "-c", flood,
                                os.path.join(xdg.runtime, "PALAVERO.MUTEX")],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(helper.returncode, 0, helper.stderr)
        after = inst.resident_kib()
        print("\nresident memory of the instance: %.1f MB before, %.1f MB after 3 000 connections "
              "(%.1f MB sent to it)" % (before / MIB, after / MIB, int(helper.stdout) / MIB / 1024),
              file=sys.stderr)
        self.assertLess(after - before, 20 * MIB)
        # Still the instance: a second start asks it to show itself.
        r = self.lan.run(self.a, [], xdg=xdg, wrapper=self.lan.ordinary_user(xdg))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(inst.running)
        self.assert_ends_on(inst, signal.SIGTERM, 0)

    def test_listen_goes_on_when_its_output_is_not_read(self):
        listener = self.start_user(["--listen"], env=NO_DISPLAY, stdout="unread")
        self.probe_b.wait(src=self.a.addr, data=b"PC-A:KVPALAVEROCONNECT:")
        # Far more than the pipe and the listener's queue take.
        for i in range(80):
            self.probe_b.send(b"PC-B:KVPALAVERODATA:" + (b"%02d" % i) * 4000, self.a.addr)
            time.sleep(0.005)
        listener.wait_line("palavero: Die Ausgabe wird nicht gelesen")
        # Presence goes on.
        mark = self.probe_b.mark()
        self.probe_b.broadcast(b"PC-B:KVPALAVEROCONNECT:")
        self.probe_b.wait(src=self.a.addr, data=b"PC-A:KVPALAVEROREFRESH:", since=mark)
        self.assertLess(listener.resident_kib(), 100 * MIB)
        mark = self.probe_b.mark()
        self.assert_ends_on(listener, signal.SIGTERM, 0)
        self.probe_b.wait(src=self.a.addr, data=b"PC-A:KVPALAVERODISCONNECT:", since=mark)
        self.assertEqual(listener.count("palavero: Die Ausgabe wird nicht gelesen"), 1)
        self.assertEqual(listener.count("Nachrichten nicht ausgegeben"), 1)


if __name__ == "__main__":
    lan.main()
