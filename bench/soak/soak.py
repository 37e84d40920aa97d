#!/usr/bin/env python3
"""Five minutes of mixed load on the real program, watched from outside.

Runs inside the network namespace and X display that soak_bench.sh made. The
load, all on loopback, each kind from an address of its own so that its log
lines can be counted:

- 127.0.0.1: real clients (tftp-hpa, atftp with block and window size, curl,
  busybox with a block size) fetching files of every size side by side, each
  fetch compared byte for byte with the file the served folder held;
- 127.0.0.2: notifications of every type, a wrong signature and an oversized
  datagram;
- 127.0.0.3: garbage datagrams to port 69;
- 127.0.0.4: requesters that take two blocks and vanish.

Halfway the served folder changes through the settings dialog (xdotool drives
the real window). Every minute one line reports resident memory, threads,
descriptors, log lines written and fetches completed. The load stops 15 s
before the end so that vanished requesters are given up; then SIGTERM, and
the log file must hold a line for every request and notification sent.
"""

import argparse
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SIZES = [0, 1, 511, 512, 513, 1468, 65536, 1 << 20, 8 << 20]
MAGIC = b"MVRT"
TFTP_MAX_PACKET = 516
NOTIFY_TYPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x7FFFFFFF, 0xFFFFFFFF]


def content(size, seed):
    return random.Random(seed * 7919 + size).randbytes(size)


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {}

    def add(self, name, amount=1):
        with self.lock:
            self.values[name] = self.values.get(name, 0) + amount

    def get(self, name):
        with self.lock:
            return self.values.get(name, 0)


class Soak:
    def __init__(self, build, seconds, workdir):
        self.build = build
        self.seconds = seconds
        self.dir = workdir
        self.other = os.path.join(workdir, "other")
        self.counters = Counters()
        self.stop_load = threading.Event()
        self.failures = []
        # Which folder is served: "A" (the program's own), then "B".
        self.served = "A"
        self.switching = False
        self.switch_lock = threading.Lock()
        self.process = None

    # -- set-up -----------------------------------------------------------
    def prepare(self):
        for name in ("lanfeed", "vizize_ze.dll"):
            shutil.copy2(os.path.join(self.build, "bin", name), self.dir)
        with open(os.path.join(self.dir, "lanfeed.ini"), "w") as ini:
            ini.write("[tftp]\noptions=1\n")
        os.makedirs(self.other)
        for size in SIZES:
            for folder, seed in ((self.dir, 1), (self.other, 2)):
                with open(os.path.join(folder, "f%d.bin" % size), "wb") as out:
                    out.write(content(size, seed))
        with open(os.path.join(self.dir, "imgfile.bin"), "wb") as out:
            out.write(b"image")
        self.fetched = tempfile.mkdtemp(prefix="fetched-", dir=self.dir)

    def start(self):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(self.dir, "cfg"))
        self.process = subprocess.Popen([os.path.join(self.dir, "lanfeed")], cwd=self.dir, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            with open("/proc/net/udp") as table:
                text = table.read()
            if ":0045 " in text and ":26FA " in text:
                return
            time.sleep(0.05)
        raise SystemExit("the program did not open its ports")

    # -- load -------------------------------------------------------------
    def expected(self, size):
        folder = self.served
        return {content(size, 1 if folder == "A" else 2)} if not self.switching else {
            content(size, 1), content(size, 2)}

    def fetcher(self, number):
        clients = [
            ("hpa", "tftp 127.0.0.1 -m octet -c get {name} {out}"),
            ("atftp", "atftp --option 'blksize 1468' --option 'windowsize 16' -g -r {name} -l {out} 127.0.0.1"),
            ("curl", "curl -sS -o {out} tftp://127.0.0.1/{name}"),
            ("busybox", "busybox tftp -g -b 1468 -r {name} -l {out} 127.0.0.1"),
        ]
        rng = random.Random(number)
        while not self.stop_load.is_set():
            client, command = clients[rng.randrange(len(clients))]
            size = rng.choice(SIZES)
            out = os.path.join(self.fetched, "%d.bin" % number)
            if os.path.exists(out):
                os.unlink(out)
            with self.switch_lock:
                wanted = self.expected(size)
            self.counters.add("fetches started")
            result = subprocess.run(command.format(name="f%d.bin" % size, out=out), shell=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            with self.switch_lock:
                wanted |= self.expected(size)
            got = open(out, "rb").read() if os.path.exists(out) else None
            if got is not None and got in wanted:
                self.counters.add("fetches byte for byte")
                self.counters.add("fetches by " + client)
            else:
                self.counters.add("fetches failed")
                self.failures.append("%s f%d.bin: exit %d, %s bytes %s" % (
                    client, size, result.returncode, "no" if got is None else len(got),
                    result.stderr.decode(errors="replace").strip()[:200]))

    def notifier(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.2", 0))
        sock.settimeout(2)
        rng = random.Random(7)
        while not self.stop_load.is_set():
            pick = rng.randrange(len(NOTIFY_TYPES) + 2)
            if pick == len(NOTIFY_TYPES):
                sock.sendto(b"XXXX" + bytes(16), ("127.0.0.1", 9978))
                self.counters.add("notify wrong signature")
            elif pick == len(NOTIFY_TYPES) + 1:
                sock.sendto(MAGIC + bytes(17), ("127.0.0.1", 9978))
                self.counters.add("notify oversized")
            else:
                kind = NOTIFY_TYPES[pick]
                sock.sendto(MAGIC + struct.pack("<Ii", kind, rng.randrange(-5, 1000)) + bytes(8),
                            ("127.0.0.1", 9978))
                self.counters.add("notify reports")
                if kind == 0:
                    try:
                        answer = sock.recv(64)
                        if answer != MAGIC + bytes(16):
                            self.failures.append("presence answer %r" % answer)
                    except socket.timeout:
                        self.failures.append("no presence answer")
            time.sleep(0.02)

    def garbage(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.3", 0))
        rng = random.Random(11)
        while not self.stop_load.is_set():
            opcode = rng.choice([0, 2, 3, 4, 5, 6, 9, 0xFFFF])
            tail = rng.randbytes(rng.randrange(0, 600))
            sock.sendto(struct.pack(">H", opcode) + tail, ("127.0.0.1", 69))
            # What does not fit the listener's buffer is a failed receive.
            self.counters.add("garbage to port 69" if 2 + len(tail) <= TFTP_MAX_PACKET
                              else "oversized garbage to port 69")
            time.sleep(0.05)

    def vanisher(self):
        rng = random.Random(13)
        while not self.stop_load.is_set():
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind(("127.0.0.4", 0))
            sock.settimeout(5)
            sock.sendto(b"\x00\x01f%d.bin\x00octet\x00" % rng.choice(SIZES[6:]), ("127.0.0.1", 69))
            self.counters.add("vanishing requesters")
            try:
                for block in (1, 2):
                    data, peer = sock.recvfrom(1024)
                    sock.sendto(struct.pack(">HH", 4, block), peer)
            except socket.timeout:
                self.failures.append("a vanishing requester got no data")
            sock.close()
            time.sleep(2)

    # -- the served folder -------------------------------------------------
    def change_served_folder(self):
        """Settings, Browse, the folder typed into the picker, OK. Xvfb runs
        no window manager, so each window is given the keyboard by hand."""
        def xdo(*args):
            try:
                return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                                      timeout=10).stdout.split()
            except subprocess.TimeoutExpired:
                return []

        def focus(*search):
            found = xdo("search", "--sync", "--onlyvisible", *search)
            if found:
                xdo("windowfocus", "--sync", found[0])
            return bool(found)

        with self.switch_lock:
            self.switching = True
        if not focus("--pid", str(self.process.pid)):
            return "main window not found"
        xdo("key", "--clearmodifiers", "alt+o")
        time.sleep(0.5)
        xdo("key", "s")
        if not focus("--name", "^Settings$"):
            return "settings dialog did not open"
        xdo("key", "--clearmodifiers", "alt+b")
        if not focus("--name", "^Choose the folder"):
            return "folder picker did not open"
        xdo("type", "--delay", "20", self.other)
        time.sleep(0.5)
        xdo("key", "Return")
        time.sleep(1.0)
        if focus("--name", "^Settings$"):
            xdo("key", "Return")  # OK
        time.sleep(0.5)
        with self.switch_lock:
            self.served = "B"
        check = os.path.join(self.fetched, "check.bin")
        subprocess.run("curl -sS -o %s tftp://127.0.0.1/f513.bin" % check, shell=True)
        with self.switch_lock:
            self.switching = False
        got = open(check, "rb").read() if os.path.exists(check) else b""
        if got == content(513, 2):
            return "served folder changed"
        self.served = "A"
        return "served folder NOT changed"

    # -- watching ------------------------------------------------------------
    def usage(self):
        pid = self.process.pid
        rss = threads = 0
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
        fds = len(os.listdir("/proc/%d/fd" % pid))
        return rss, threads, fds

    def log_lines(self):
        path = os.path.join(self.dir, "lanfeed.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()

    def report(self, minute):
        rss, threads, fds = self.usage()
        print("minute %d: resident %d kB, threads %d, descriptors %d, log lines written %d, "
              "fetches byte for byte %d (failed %d)" % (
                  minute, rss, threads, fds, len(self.log_lines()),
                  self.counters.get("fetches byte for byte"), self.counters.get("fetches failed")),
              flush=True)

    def run(self):
        self.prepare()
        self.start()
        time.sleep(1)
        self.report(0)
        workers = [threading.Thread(target=self.fetcher, args=(n,)) for n in range(4)]
        workers += [threading.Thread(target=f) for f in (self.notifier, self.garbage, self.vanisher)]
        for worker in workers:
            worker.start()
        began = time.time()
        load_ends = began + self.seconds - 15
        switched = False
        minute = 1
        while time.time() < began + self.seconds:
            now = time.time()
            if not switched and now >= began + self.seconds / 2:
                switched = True
                print("halfway: " + self.change_served_folder(), flush=True)
            if now >= load_ends and not self.stop_load.is_set():
                self.stop_load.set()
            if now >= began + 60 * minute:
                self.report(minute)
                minute += 1
            time.sleep(0.2)
        self.stop_load.set()
        for worker in workers:
            worker.join()
        self.report(minute)
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=30)
        return self.verdict(code)

    def verdict(self, code):
        lines = self.log_lines()

        def count(*needles):
            return sum(1 for line in lines if all(n in line for n in needles))

        c = self.counters
        checks = [
            ("request lines from fetching clients", count("Request from 127.0.0.1"),
             c.get("fetches started")),
            ("request lines from garbage senders", count("Request from 127.0.0.3"),
             c.get("garbage to port 69")),
            ("request lines from vanishing requesters", count("Request from 127.0.0.4"),
             c.get("vanishing requesters")),
            ("notification lines", count("127.0.0.2 "), c.get("notify reports")),
            ("wrong-signature lines", count("Notification with an unknown signature ignored"),
             c.get("notify wrong signature")),
            ("oversized-datagram lines", count("Receiving a datagram failed"),
             c.get("notify oversized") + c.get("oversized garbage to port 69")),
            ("completion lines", count("Sent ", " completely"),
             c.get("fetches byte for byte") + 1),  # + the check after the folder change
            # A client that sent its request again holds a second transfer
            # that nobody acknowledges, given up like a vanished requester.
            ("transfers given up", count("No acknowledgement received"),
             c.get("vanishing requesters") + count("Request from 127.0.0.1")
             - c.get("fetches started") - 1),
        ]
        print("exit code after SIGTERM: %d" % code)
        print("log file: %d lines" % len(lines))
        for name in sorted(c.values):
            print("  sent/done: %s %d" % (name, c.get(name)))
        complete = code == 0
        for name, found, wanted in checks:
            # Clients may send a request twice when an answer is slow, so
            # fetches may leave more request lines than fetches.
            ok = found >= wanted if "fetching clients" in name or "completion" in name else found == wanted
            complete &= ok
            print("  %-42s in the log %6d, expected %s%6d  %s" % (
                name, found, ">=" if not ok or found != wanted else "  ", wanted,
                "ok" if ok else "MISSING"))
        for failure in self.failures[:20]:
            print("  failure: " + failure)
        print("verdict: " + ("every line is in the log file" if complete else "LINES MISSING or errors"))
        return 0 if complete and not self.failures else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=300)
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="lanfeed-soak-")
    try:
        return Soak(os.path.abspath(args.build), args.seconds, workdir).run()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
