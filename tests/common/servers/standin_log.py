"""What the stand-ins of outside services share: every request is appended
to the log as one JSON line (scheme, method, the request target, the header
lines as pairs, any fields of the stand-in's own and the body in Base64), and
the replies file, a JSON list, is read anew for every request. The tests read
both through tests/common/StandInLog.h. Also the answers a service may give
that the tests script alike: a redirect, and a body trickling a byte at a
time. CMake copies this file beside each stand-in that imports it.
"""
import base64
import json
import time


def answer_redirect(handler, status, location):
    """The status with Location and no body."""
    handler.send_response(status)
    handler.send_header("Location", location)
    handler.send_header("Content-Length", "0")
    handler.end_headers()


def answer_trickle(handler, status, content_type, data, pause, piece=1):
    """The head, then the body a piece of bytes (one unless given) every
    pause seconds."""
    handler.send_response(status)
    if content_type:
        handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    try:
        for i in range(0, len(data), piece):
            handler.wfile.write(data[i:i + piece])
            handler.wfile.flush()
            time.sleep(pause)
    except OSError:
        pass


def record_request(handler, scheme, log_path, replies_path, lock, **fields):
    """Reads the request's body and logs the request; returns the body and
    the rules of the replies file (none when it cannot be read)."""
    length = int(handler.headers.get("Content-Length") or 0)
    body = handler.rfile.read(length) if length else b""
    entry = {
        "scheme": scheme,
        "method": handler.command,
        "target": handler.path,
        "headers": [[k, v] for k, v in handler.headers.items()],
    }
    entry.update(fields)
    entry["body_b64"] = base64.b64encode(body).decode("ascii")
    with lock:
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        try:
            with open(replies_path, encoding="utf-8") as f:
                rules = json.load(f)
        except (OSError, ValueError):
            rules = []
    return body, rules
