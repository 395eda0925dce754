"""The arrival signal as a user hears it: a PulseAudio server of its own with
a null sink, whose monitor is recorded while messages arrive. The three tones
(400, 430 and 460 Hz, 25 ms each) sound whole, and a sound file plays whole
after them."""

import math
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave

import lan
from lan import LanTestCase
from waiting import wait_until

RATE = 44100
# Samples louder than this count as sound (full scale is 32767; the signal is at half).
LOUD = 2000


def goertzel(samples, frequency):
    """The strength of one frequency in the samples."""
    k = 2.0 * math.cos(2.0 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def write_wave(path, seconds, frequency):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / RATE)))
                               for i in range(int(seconds * RATE))))


class PulseAudio:
    """A PulseAudio server with one null sink, reached through its own socket."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
        self.log = open(os.path.join(folder, "pulse.log"), "w")
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
             "--load=module-null-sink sink_name=rec rate=%d" % RATE,
             "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(lambda: subprocess.run(["pactl", "info"], env=self.env(), capture_output=True).returncode == 0,
                   "the PulseAudio server", timeout=20)
        # An idle null sink renders nothing, and its monitor records nothing
        # until a stream wakes it (losing that stream's first milliseconds):
        # silence keeps it running.
        self.zeros = open("/dev/zero", "rb")
        self.keepalive = subprocess.Popen(["pacat", "--playback", "--device=rec", "--raw", "--format=s16le",
                                           "--rate=%d" % RATE, "--channels=1"], env=self.env(), stdin=self.zeros)

    def env(self):
        return dict(os.environ, PULSE_SERVER="unix:" + self.socket)

    def record(self):
        """Starts recording the sink's monitor; returns the recording."""
        return Recording(self)

    def close(self):
        self.keepalive.terminate()
        self.keepalive.wait(10)
        self.zeros.close()
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()


class Recording:
    """The sink's monitor recorded into a file by parecord."""

    def __init__(self, pulse):
        self.raw = tempfile.NamedTemporaryFile(dir=pulse.folder, suffix=".raw", delete=False)
        self.proc = subprocess.Popen(["parecord", "--device=rec.monitor", "--raw", "--format=s16le",
                                      "--rate=%d" % RATE, "--channels=1", "--latency-msec=100"],
                                     env=pulse.env(), stdout=self.raw)

    def running(self):
        """Whether samples arrive (parecord takes a while before the first)."""
        return os.path.getsize(self.raw.name) > 0

    def stop(self):
        """Ends the recording; returns its samples."""
        self.proc.terminate()
        self.proc.wait(10)
        self.raw.close()
        with open(self.raw.name, "rb") as f:
            data = f.read()
        return struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])


def pitches(samples, span):
    """The strongest of the three pitches in each 5 ms of the span, for messages."""
    step = RATE * 5 // 1000
    return [max((400, 430, 460), key=lambda f: goertzel(samples[t:t + step], f))
            for t in range(span[0], span[1] - step, step)]


def sounding(samples):
    """The first and the last loud sample's index, or None."""
    loud = [i for i, x in enumerate(samples) if abs(x) > LOUD]
    return (loud[0], loud[-1]) if loud else None


class SoundTest(LanTestCase):
    def setUp(self):
        super().setUp()
        lan.require_tools("pulseaudio", "parecord", "pacat", "pactl")
        self.folder = tempfile.mkdtemp(prefix="palavero-pulse-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.pulse = PulseAudio(self.folder)
        self.addCleanup(self.pulse.close)
        self.a = self.lan.add_host("PC-A")
        self.b = self.lan.add_host("PC-B")
        self.probe = self.lan.probe(self.b)

    def start(self, **settings):
        xdg = self.lan.new_xdg()
        xdg.write_settings(**settings)
        env = {"PULSE_SERVER": "unix:" + self.pulse.socket}
        return self.start_ready(self.a, self.probe, xdg=xdg, env=env)

    def hear(self, inst, seconds):
        """Records while a message arrives; returns the samples."""
        recording = self.pulse.record()
        wait_until(recording.running, "the recorder")
        self.probe.send(b"PC-B:KVPALAVERODATA:Hallo", self.a.addr)
        self.sync(inst, self.probe)
        time.sleep(seconds)  # what is heard in this while is what is measured
        return recording.stop()

    def test_the_three_tones_sound_whole(self):
        inst = self.start(Sound="1", Music="0")
        samples = self.hear(inst, 2)
        span = sounding(samples)
        self.assertIsNotNone(span, "nothing was heard")
        length_ms = (span[1] - span[0]) * 1000 / RATE
        heard = "the tones lasted %.0f ms from %d of %d: %s" % (length_ms, span[0], len(samples), pitches(samples, span))
        self.assertGreater(length_ms, 65, heard)
        self.assertLess(length_ms, 90, heard)
        # Each 25 ms has its own pitch, rising.
        for n, frequency in enumerate((400, 430, 460)):
            start = span[0] + n * RATE * 25 // 1000 + RATE * 5 // 1000
            part = samples[start:start + RATE * 15 // 1000]
            strengths = {f: goertzel(part, f) for f in (400, 430, 460)}
            self.assertEqual(max(strengths, key=strengths.get), frequency, heard)

    def test_tones_then_the_whole_file(self):
        path = os.path.join(self.folder, "ding.wav")
        write_wave(path, 2.0, 1000)
        inst = self.start(Sound="1", Music="1", SoundFileName=path)
        samples = self.hear(inst, 4)
        span = sounding(samples)
        self.assertIsNotNone(span, "nothing was heard")
        first_tone = samples[span[0] + RATE * 5 // 1000:span[0] + RATE * 20 // 1000]
        self.assertGreater(goertzel(first_tone, 400), goertzel(first_tone, 1000), "the tones came not first")
        length = (span[1] - span[0]) / RATE
        self.assertGreater(length, 2.0, "heard for %.2f s" % length)
        self.assertLess(length, 2.6, "heard for %.2f s" % length)


if __name__ == "__main__":
    lan.main()
