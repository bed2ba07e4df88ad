#!/usr/bin/env python3
"""A stranger between a workstation and its store, for the store tests.

It passes every request on to the real store (our ETP server, or our
command scripts under php-cli) and every answer back, except that it adds
hostile names to each listing of files and answers downloads of those
names itself: names that leave the folder ("../..", separators of both
kinds), control characters, "." and "..", and a name of another extension
than the one asked for. A workstation that took them would write files
outside its data folder.

With --names long it adds one plain name instead, of 300 characters: more
than a Linux file system holds in a name.

--mode etp|http, --upstream-port N (on 127.0.0.1); the chosen port is
written to --port-file once the proxy listens. --log gets one line per
hostile name answered.
"""
import argparse
import http.server
import socket
import socketserver
import struct
import threading
import urllib.parse
import urllib.request

HOSTILE = [
    "../../Escaped.ts",
    "..\\..\\Escaped.ts",
    "sub/Escaped.ts",
    "/tmp/Escaped-absolute.ts",
    "..",
    ".",
    "Escaped\x01.ts",
    "Escaped\x1b[2J.ts",
    "autostart.desktop",
]
LONG = ["20240101_120000000{" + "Gen" * 91 + "G}ZZZ.ts"]
PAYLOAD = b"[Desktop Entry]\nExec=evil\n"

log_lock = threading.Lock()


def note(args, text):
    if not args.log:
        return
    with log_lock:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(text + "\n")


# ---- ETP: lines end in CR LF, a stream is a 4-byte big-endian length and
# its bytes.

class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data

    def line(self):
        while b"\n" not in self.buffer:
            self.fill()
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line + b"\n"

    def bytes(self, count):
        while len(self.buffer) < count:
            self.fill()
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data


def etp_connection(args, client):
    upstream = socket.create_connection(("127.0.0.1", args.upstream_port))
    source = Reader(client)
    answers = Reader(upstream)
    try:
        while True:
            request = source.line()
            words = request.decode("utf-8").strip().split(" ")
            count = int(words[3])
            streams = int(words[4]) if len(words) > 4 else 0
            arguments = [source.line() for _ in range(count)]
            data = b""
            for _ in range(streams):
                head = source.bytes(4)
                data += head + source.bytes(struct.unpack(">i", head)[0])
            values = [a.decode("utf-8").rstrip("\r\n") for a in arguments]
            command = words[1]
            if command == "downloadfile" and len(values) > 3 and values[3] in args.added:
                note(args, "download " + values[3])
                reply = ("OK 0 1 " + request.decode("utf-8").rstrip("\r\n") + "\r\n").encode("utf-8")
                client.sendall(reply + struct.pack(">i", len(PAYLOAD)) + PAYLOAD)
                continue
            upstream.sendall(request + b"".join(arguments) + data)
            status = answers.line()
            parts = status.decode("utf-8").rstrip("\r\n").split(" ", 3)
            if parts[0] != "OK":
                client.sendall(status)
                continue
            value_count, file_count = int(parts[1]), int(parts[2])
            lines = [answers.line() for _ in range(value_count)]
            files = b""
            for _ in range(file_count):
                head = answers.bytes(4)
                files += head + answers.bytes(struct.unpack(">i", head)[0])
            if command == "getfiles":
                with_times = len(values) > 4 and values[4] == "1"
                for name in args.added:
                    lines.append((name + (";20240101120000" if with_times else "") + "\r\n")
                                 .encode("utf-8"))
                note(args, "listing")
                status = ("OK %d %d %s\r\n" % (len(lines), file_count, parts[3])).encode("utf-8")
            client.sendall(status + b"".join(lines) + files)
    except (EOFError, ConnectionError, OSError, ValueError, IndexError):
        pass
    finally:
        client.close()
        upstream.close()


def serve_etp(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(args.port_file, "w") as f:
        f.write(str(listener.getsockname()[1]))
    while True:
        client, _ = listener.accept()
        threading.Thread(target=etp_connection, args=(args, client), daemon=True).start()


# ---- HTTP: the command scripts answer text in Windows-1251, one item a line.

def make_http_handler(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *_):
            pass

        def answer(self, body):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=windows-1251")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def forward(self, method):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            script = url.path.rsplit("/", 1)[-1]
            if script == "downloadfile.php" and query.get("file", [""])[0] in args.added:
                note(args, "download " + query["file"][0])
                self.answer(b"1\n" + PAYLOAD.hex().encode("ascii") + b"\n")
                return
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            request = urllib.request.Request(
                "http://127.0.0.1:%d%s" % (args.upstream_port, self.path), data=body, method=method)
            for key in ("Content-Type",):
                if self.headers.get(key):
                    request.add_header(key, self.headers[key])
            with urllib.request.urlopen(request, timeout=30) as response:
                data = response.read()
            if script == "getfiles.php" and data.startswith(b"1"):
                if not data.endswith(b"\n"):
                    data += b"\n"
                for name in args.added:
                    data += name.encode("cp1251") + b"\n"
                note(args, "listing")
            self.answer(data)

        def do_GET(self):
            self.forward("GET")

        def do_POST(self):
            self.forward("POST")

    return Handler


class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_http(args):
    server = ThreadingServer(("127.0.0.1", 0), make_http_handler(args))
    with open(args.port_file, "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["etp", "http"], required=True)
    parser.add_argument("--upstream-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--names", choices=["hostile", "long"], default="hostile")
    args = parser.parse_args()
    args.added = LONG if args.names == "long" else HOSTILE
    if args.mode == "etp":
        serve_etp(args)
    else:
        serve_http(args)


if __name__ == "__main__":
    main()
