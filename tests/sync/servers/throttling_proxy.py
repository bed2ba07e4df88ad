#!/usr/bin/env python3
"""A slow or crowded line between a workstation and its store.

Every connection made to the proxy is passed on to 127.0.0.1:--upstream-port,
its bytes both ways untouched, but no faster than the line allows: all the
connections of one proxy share one line, as a workstation's connections share
its link, so the rates are for the line, not per connection. A rate is in
bytes per second; 0 leaves that way unlimited.

The line can change while it runs: --control names a file of lines
"down N", "up N" (new rates), "cut-after N" (every connection is cut once it
has carried N bytes down; 0 never), "cut-up-after N" (the same for the bytes
up) and "cut M" (the connections open now are cut once, for each new M). The
proxy reads it again whenever it changes.

Its sockets buffer --buffer bytes each (64 KiB unless told) and carry the
segments of an Ethernet line, as a real line holds little in flight.

The chosen port is written to --port-file once the proxy listens. --log gets
one line per connection opened and closed, with the bytes it carried.
"""
import argparse
import os
import socket
import threading
import time

lock = threading.Condition()
# The segment size of an Ethernet line.
SEGMENT = 1448


class Bucket:
    """The bytes one way of the line may carry: filled at the rate, a
    twentieth of a second's worth at the most, so a burst stays short."""

    def __init__(self, rate):
        self.rate = rate
        self.tokens = 0.0
        self.stamp = time.monotonic()

    def set_rate(self, rate):
        with lock:
            self.refill()
            self.rate = rate
            lock.notify_all()

    def refill(self):
        now = time.monotonic()
        if self.rate > 0:
            self.tokens = min(self.tokens + (now - self.stamp) * self.rate,
                              max(self.rate / 20.0, 1.0))
        self.stamp = now

    def take(self, wanted, cancelled):
        """Waits until the line may carry some bytes; returns how many (at
        most wanted), or 0 when the connection was cut meanwhile."""
        with lock:
            while True:
                if cancelled():
                    return 0
                if self.rate <= 0:
                    return wanted
                self.refill()
                if self.tokens >= 1.0:
                    n = int(min(wanted, self.tokens))
                    self.tokens -= n
                    return n
                lock.wait(min(0.05, (1.0 - self.tokens) / self.rate))


class Line:
    def __init__(self, args):
        self.down = Bucket(args.down_rate)
        self.up = Bucket(args.up_rate)
        self.cut_after = args.cut_after
        self.cut_up_after = 0
        self.cut_generation = 0
        self.connections = set()
        self.log_file = args.log

    def note(self, text):
        if not self.log_file:
            return
        with lock:
            with open(self.log_file, "a", encoding="utf-8") as f:
                f.write(text + "\n")


class Connection:
    def __init__(self, line, client, upstream, number):
        self.line = line
        self.client = client
        self.upstream = upstream
        self.number = number
        self.down_bytes = 0
        self.up_bytes = 0
        self.cut = False

    def cancelled(self):
        return self.cut

    def close(self):
        with lock:
            if self.cut:
                return
            self.cut = True
            lock.notify_all()
        for s in (self.client, self.upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def pump(self, source, target, bucket, down):
        try:
            while not self.cut:
                n = bucket.take(16384, self.cancelled)
                if n <= 0:
                    break
                limit = self.line.cut_after if down else self.line.cut_up_after
                carried = self.down_bytes if down else self.up_bytes
                if limit > 0:
                    n = min(n, limit - carried)
                    if n <= 0:
                        break
                data = source.recv(n)
                if not data:
                    # One way ends: pass the end on, the other way goes on.
                    try:
                        target.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
                    return
                target.sendall(data)
                if down:
                    self.down_bytes += len(data)
                else:
                    self.up_bytes += len(data)
                if down and 0 < self.line.cut_after <= self.down_bytes:
                    break
                if not down and 0 < self.line.cut_up_after <= self.up_bytes:
                    break
        except OSError:
            pass
        self.close()

    def run(self):
        with lock:
            self.line.connections.add(self)
        self.line.note("open %d" % self.number)
        up = threading.Thread(target=self.pump,
                              args=(self.client, self.upstream, self.line.up, False),
                              daemon=True)
        up.start()
        self.pump(self.upstream, self.client, self.line.down, True)
        up.join()
        for s in (self.client, self.upstream):
            try:
                s.close()
            except OSError:
                pass
        with lock:
            self.line.connections.discard(self)
        self.line.note("close %d down %d up %d" % (self.number, self.down_bytes, self.up_bytes))


def watch_control(line, path):
    stamp = None
    while True:
        try:
            st = os.stat(path)
            current = (st.st_mtime_ns, st.st_size)
        except OSError:
            current = None
        if current is not None and current != stamp:
            stamp = current
            try:
                with open(path, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except OSError:
                lines = []
            for text in lines:
                words = text.split()
                if len(words) != 2:
                    continue
                key, value = words[0], int(words[1])
                if key == "down":
                    line.down.set_rate(value)
                elif key == "up":
                    line.up.set_rate(value)
                elif key == "cut-after":
                    line.cut_after = value
                elif key == "cut-up-after":
                    line.cut_up_after = value
                elif key == "cut" and value != line.cut_generation:
                    line.cut_generation = value
                    with lock:
                        open_now = list(line.connections)
                    for c in open_now:
                        c.close()
                    line.note("cut %d" % len(open_now))
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--down-rate", type=int, default=0)
    parser.add_argument("--up-rate", type=int, default=0)
    parser.add_argument("--cut-after", type=int, default=0)
    parser.add_argument("--control", default="")
    parser.add_argument("--log", default="")
    parser.add_argument("--buffer", type=int, default=64 * 1024)
    args = parser.parse_args()
    buffer = args.buffer

    line = Line(args)
    if args.control:
        threading.Thread(target=watch_control, args=(line, args.control), daemon=True).start()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
    listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, SEGMENT)
    listener.bind(("127.0.0.1", 0))
    listener.listen(256)
    with open(args.port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(args.port_file + ".tmp", args.port_file)

    number = 0
    while True:
        client, _ = listener.accept()
        # The proxy's own sockets buffer little, as a real line holds
        # little in flight: what the line has not carried stays with the
        # sender, who sees the line's pace.
        upstream = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        upstream.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
        upstream.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, buffer)
        # Segments of a real line, not of the loopback's 64 KiB: the server's
        # buffers then grow as they would on a real line, not to megabytes.
        upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, SEGMENT)
        upstream.settimeout(10)
        try:
            upstream.connect(("127.0.0.1", args.upstream_port))
            upstream.settimeout(None)
        except OSError:
            upstream.close()
            client.close()
            continue
        number += 1
        client.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, buffer)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
        for s in (client, upstream):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=Connection(line, client, upstream, number).run,
                         daemon=True).start()


if __name__ == "__main__":
    main()
