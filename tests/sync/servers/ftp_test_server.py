#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the store tests, on pyftpdlib, that can
misbehave as some real servers do. It serves one login on a folder, writes
its port to a file once it listens, and logs every command it receives.

Misbehaviours (each a flag):
  --deny-first-retr  RETR of a file answers "550 Access is denied." until
                     SITE CHMOD 644 was sent for it
  --truncate         RETR sends only the first half of a file; STOR keeps
                     only the first half of what arrived
  --refuse-list      LIST and NLST answer "550 Could not access file."
  --empty-nlst-550   NLST of a folder without files answers
                     "550 No files found"
"""
import argparse
import io
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--user", default="tellomar")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log")
    parser.add_argument("--deny-first-retr", action="store_true")
    parser.add_argument("--truncate", action="store_true")
    parser.add_argument("--refuse-list", action="store_true")
    parser.add_argument("--empty-nlst-550", action="store_true")
    args = parser.parse_args()

    log = open(args.log, "a", buffering=1) if args.log else None
    readable = set()

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if log and cmd != "PASS":
                log.write(line + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_SITE_CHMOD(self, path, mode):
            readable.add(os.path.realpath(path))
            return super().ftp_SITE_CHMOD(path, mode)

        def ftp_RETR(self, file):
            if args.deny_first_retr and os.path.realpath(file) not in readable:
                self.respond("550 Access is denied.")
                return
            if args.truncate:
                with open(file, "rb") as f:
                    data = f.read()
                part = io.BytesIO(data[: len(data) // 2])
                part.name = file
                self.push_dtp_data(part, isproducer=False, file=part, cmd="RETR")
                return file
            return super().ftp_RETR(file)

        def on_file_received(self, file):
            if args.truncate:
                size = os.path.getsize(file)
                with open(file, "r+b") as f:
                    f.truncate(size // 2)

        def ftp_LIST(self, path):
            if args.refuse_list:
                self.respond("550 Could not access file.")
                return
            return super().ftp_LIST(path)

        def ftp_NLST(self, path):
            if args.refuse_list:
                self.respond("550 Could not access file.")
                return
            if args.empty_nlst_550 and os.path.isdir(path) and not any(
                    os.path.isfile(os.path.join(path, n)) for n in os.listdir(path)):
                self.respond("550 No files found")
                return
            return super().ftp_NLST(path)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.use_encoding = "utf8"
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, args.port_file)
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
