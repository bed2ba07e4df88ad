#!/usr/bin/python3
"""A stand-in for the Yandex.Disk REST interface on 127.0.0.1 over HTTPS, for
the store tests. It serves the requests the store worker makes, on a folder
of this machine: "disk:/" is the folder given with --root.

  GET    /v1/disk/resources?path=P[&fields=..][&limit=..]  a resource, with
         "_embedded"/"items" for a folder
  PUT    /v1/disk/resources?path=P                          make a folder
  DELETE /v1/disk/resources?path=P[&permanently=true]       delete
  PATCH  /v1/disk/resources?path=P  {"custom_properties": {...}}
  POST   /v1/disk/resources/move?from=P&path=Q             rename (no overwrite)
  GET    /v1/disk/resources/upload?path=P[&overwrite=true] an upload address
  GET    /v1/disk/resources/download?path=P               a download address,
         which redirects once to the file itself
  PUT    /upload/<id>, GET /files/<id>                     the transfers

Every request of the interface must carry "Authorization: OAuth <token>".
A missing resource answers 404 with the reason "NOT FOUND". Custom
properties live in memory. Each request is appended to --log as one JSON
line (method, path, body). The port is written to --port-file once the
server listens.
"""
import argparse
import datetime
import json
import os
import shutil
import ssl
import sys
import threading
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()

    root = os.path.realpath(args.root)
    lock = threading.Lock()
    properties = {}   # relative path -> dict
    uploads = {}      # id -> relative path
    downloads = {}    # id -> relative path
    log = open(args.log, "a", buffering=1) if args.log else None

    def relative(disk_path):
        if not disk_path.startswith("disk:/"):
            return None
        rel = disk_path[len("disk:/"):].strip("/")
        parts = [p for p in rel.split("/") if p]
        if any(p in (".", "..") for p in parts):
            return None
        return "/".join(parts)

    def local(rel):
        return os.path.join(root, rel) if rel else root

    def iso_time(path):
        t = datetime.datetime.fromtimestamp(os.path.getmtime(path), datetime.timezone.utc)
        return t.replace(microsecond=0).isoformat()

    def resource(rel, with_items, limit):
        path = local(rel)
        name = rel.rsplit("/", 1)[-1] if rel else "disk"
        item = {"name": name, "path": "disk:/" + rel, "modified": iso_time(path),
                "type": "dir" if os.path.isdir(path) else "file"}
        if item["type"] == "file":
            item["size"] = os.path.getsize(path)
        if rel in properties:
            item["custom_properties"] = properties[rel]
        if with_items and item["type"] == "dir":
            items = []
            for entry in sorted(os.listdir(path))[:limit]:
                items.append(resource((rel + "/" + entry) if rel else entry, False, 0))
            item["_embedded"] = {"items": items, "path": item["path"], "limit": limit,
                                 "offset": 0, "total": len(items)}
        return item

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def reply(self, status, body=None, reason=None, headers=None):
            data = json.dumps(body).encode() if body is not None else b""
            self.send_response(status, reason)
            if body is not None:
                self.send_header("Content-Type", "application/json; charset=utf-8")
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def not_found(self):
            self.reply(404, {"error": "DiskNotFoundError", "message": "Resource not found.",
                             "description": "Resource not found."}, "NOT FOUND")

        def body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length) if length else b""

        def handle_any(self, method):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            body = self.body()
            if log:
                log.write(json.dumps({"method": method, "path": self.path,
                                      "body": body.decode("utf-8", "replace")}) + "\n")
            if url.path.startswith("/upload/") and method == "PUT":
                with lock:
                    rel = uploads.pop(url.path[len("/upload/"):], None)
                if rel is None:
                    return self.not_found()
                with open(local(rel), "wb") as f:
                    f.write(body)
                return self.reply(201)
            if url.path.startswith("/files/") and method == "GET":
                with lock:
                    rel = downloads.get(url.path[len("/files/"):])
                if rel is None or not os.path.isfile(local(rel)):
                    return self.not_found()
                with open(local(rel), "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                return
            if url.path.startswith("/download/") and method == "GET":
                return self.reply(302, None, None,
                                  {"Location": "/files/" + url.path[len("/download/"):]})
            if self.headers.get("Authorization") != "OAuth " + args.token:
                return self.reply(401, {"error": "UnauthorizedError"}, "UNAUTHORIZED")
            base = "https://127.0.0.1:%d" % self.server.server_address[1]
            with lock:
                if url.path == "/v1/disk/resources/move" and method == "POST":
                    src = relative(query.get("from", [""])[0])
                    dst = relative(query.get("path", [""])[0])
                    if src is None or dst is None or not os.path.exists(local(src)):
                        return self.not_found()
                    if os.path.exists(local(dst)):
                        return self.reply(409, {"error": "DiskResourceAlreadyExistsError"},
                                          "CONFLICT")
                    if not os.path.isdir(os.path.dirname(local(dst))):
                        return self.reply(409, {"error": "DiskPathDoesntExistsError"}, "CONFLICT")
                    os.rename(local(src), local(dst))
                    if src in properties:
                        properties[dst] = properties.pop(src)
                    return self.reply(201, {"href": base + "/v1/disk/resources?path=" +
                                            urllib.parse.quote("disk:/" + dst)})
                rel = relative(query.get("path", [""])[0])
                if rel is None:
                    return self.reply(400, {"error": "FieldValidationError"}, "BAD REQUEST")
                path = local(rel)
                if url.path == "/v1/disk/resources/upload" and method == "GET":
                    if os.path.exists(path) and query.get("overwrite", ["false"])[0] != "true":
                        return self.reply(409, {"error": "DiskResourceAlreadyExistsError"},
                                          "CONFLICT")
                    if not os.path.isdir(os.path.dirname(path)):
                        return self.reply(409, {"error": "DiskPathDoesntExistsError"}, "CONFLICT")
                    key = uuid.uuid4().hex
                    uploads[key] = rel
                    return self.reply(200, {"href": base + "/upload/" + key, "method": "PUT"})
                if url.path == "/v1/disk/resources/download" and method == "GET":
                    if not os.path.isfile(path):
                        return self.not_found()
                    key = uuid.uuid4().hex
                    downloads[key] = rel
                    return self.reply(200, {"href": base + "/download/" + key, "method": "GET"})
                if url.path != "/v1/disk/resources":
                    return self.not_found()
                if method == "GET":
                    if not os.path.exists(path):
                        return self.not_found()
                    limit = int(query.get("limit", ["20"])[0])
                    return self.reply(200, resource(rel, True, limit))
                if method == "PUT":
                    if os.path.exists(path):
                        return self.reply(409, {"error": "DiskPathPointsToExistentDirectoryError"},
                                          "CONFLICT")
                    if not os.path.isdir(os.path.dirname(path)):
                        return self.reply(409, {"error": "DiskPathDoesntExistsError"}, "CONFLICT")
                    os.mkdir(path)
                    return self.reply(201, {"href": base + "/v1/disk/resources?path=" +
                                            urllib.parse.quote("disk:/" + rel)})
                if method == "DELETE":
                    if not os.path.exists(path) or not rel:
                        return self.not_found()
                    if os.path.isdir(path):
                        shutil.rmtree(path)
                    else:
                        os.remove(path)
                    properties.pop(rel, None)
                    return self.reply(204)
                if method == "PATCH":
                    if not os.path.exists(path):
                        return self.not_found()
                    try:
                        patch = json.loads(body.decode("utf-8"))
                    except ValueError:
                        return self.reply(400, {"error": "FieldValidationError"}, "BAD REQUEST")
                    properties.setdefault(rel, {}).update(patch.get("custom_properties", {}))
                    return self.reply(200, resource(rel, False, 0))
            return self.reply(405, {"error": "MethodNotAllowed"})

        def do_GET(self):
            self.handle_any("GET")

        def do_PUT(self):
            self.handle_any("PUT")

        def do_POST(self):
            self.handle_any("POST")

        def do_PATCH(self):
            self.handle_any("PATCH")

        def do_DELETE(self):
            self.handle_any("DELETE")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
