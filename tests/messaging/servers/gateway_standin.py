#!/usr/bin/python3
"""A stand-in for the outside message gateways and telephony services
(P1SMS, SMS.RU, IQSMS, wappi, GREEN API, Zadarma, VirIzorir) on 127.0.0.1,
for the messaging tests. It serves one HTTPS port (--cert, --key) and one
plain HTTP port (the old P1SMS protocol is plain HTTP), and writes
"<https port> <http port>" to --port-file once both listen.

Every request is appended to --log as one JSON line: scheme, method, the
request target (path and query), the header lines as pairs and the body in
Base64, so the tests compare what arrived byte for byte.

The answers come from --replies, a JSON list read anew for every request;
the first entry whose fields all match answers:
  {"method": "POST", "path": "/api/v1", "body_contains": "\"from_offset\": 0",
   "status": 200, "content_type": "application/json", "body": "...",
   "body_b64": "...", "stall": false}
"path" is a prefix of the target; "stall": true sends the head and half the
body, then nothing; "trickle": s sends the body one byte every s seconds;
"redirect": url answers the status (302 unless given) with Location: url.
Nothing matching answers 404. The web-hook tests run it as a customer's
receiver.
"""
import argparse
import base64
import json
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from standin_log import answer_redirect, answer_trickle, record_request


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--replies", required=True)
    args = parser.parse_args()
    lock = threading.Lock()

    def make_handler(scheme):
        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *a):
                pass

            def handle_any(self):
                body, rules = record_request(self, scheme, args.log, args.replies, lock)
                text = body.decode("utf-8", "replace")
                for rule in rules:
                    if "method" in rule and rule["method"] != self.command:
                        continue
                    if "path" in rule and not self.path.startswith(rule["path"]):
                        continue
                    if "body_contains" in rule and rule["body_contains"] not in text:
                        continue
                    if "body_b64" in rule:
                        data = base64.b64decode(rule["body_b64"])
                    else:
                        data = rule.get("body", "").encode("utf-8")
                    if "redirect" in rule:
                        answer_redirect(self, rule.get("status", 302), rule["redirect"])
                        return
                    if "trickle" in rule:
                        answer_trickle(self, rule.get("status", 200), None, data, rule["trickle"])
                        return
                    if rule.get("stall"):
                        self.send_response(rule.get("status", 200))
                        self.send_header("Content-Length", str(len(data) * 2 + 2))
                        self.end_headers()
                        self.wfile.write(data)
                        self.wfile.flush()
                        time.sleep(30)
                        return
                    self.answer(rule.get("status", 200),
                                rule.get("content_type", "application/json; charset=utf-8"), data)
                    return
                self.answer(404, "text/plain", b"no such method")

            def answer(self, status, content_type, data):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = handle_any
            do_POST = handle_any

        return Handler

    https = ThreadingHTTPServer(("127.0.0.1", 0), make_handler("https"))
    https.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    https.socket = context.wrap_socket(https.socket, server_side=True)
    http = ThreadingHTTPServer(("127.0.0.1", 0), make_handler("http"))
    http.daemon_threads = True
    threading.Thread(target=http.serve_forever, daemon=True).start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d %d\n" % (https.server_address[1], http.server_address[1]))
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    https.serve_forever()


if __name__ == "__main__":
    main()
