#!/usr/bin/env python3
"""An SMTP server for the e-mail tests (aiosmtpd) on 127.0.0.1.

Modes: plain, starttls (offers STARTTLS), implicit (TLS from the start).
--auth user:password demands a login. Each letter accepted is stored as
<n>.eml with <n>.json beside it: the envelope and the letter as Python's
own mail parser reads it (decoded subject, sender, each part's type,
decoded content, content identifier and file name). The chosen port is
written to --port-file once the server listens.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            parts.append({
                "type": part.get_content_type(),
                "charset": part.get_content_charset() or "",
                "text": payload.decode("utf-8", "replace") if part.get_content_maintype() == "text" else "",
                "data": base64.b64encode(payload).decode("ascii"),
                "cid": (part.get("Content-ID") or "").strip("<> "),
                "filename": part.get_filename() or "",
            })
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "tls": (session.ssl is not None
                    or server.transport.get_extra_info("ssl_object") is not None),
            "login": (session.auth_data.login.decode()
                      if isinstance(getattr(session, "auth_data", None), LoginPassword) else ""),
            "content_type": msg.get_content_type(),
            "subject": str(msg["subject"] or ""),
            "raw_subject": envelope.content.split(b"\r\nSubject: ", 1)[-1]
            .split(b"\r\n", 1)[0].decode("ascii", "replace"),
            "from": str(msg["from"] or ""),
            "to": str(msg["to"] or ""),
            "parts": parts,
        }
        tmp = base + ".json.tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.replace(tmp, base + ".json")
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--auth", default="")
    p.add_argument("--store", required=True)
    p.add_argument("--port-file", required=True)
    a = p.parse_args()

    context = None
    if a.mode != "plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.cert, a.key)
    store = Store(a.store)
    user, _, password = a.auth.partition(":")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def factory():
        kwargs = {}
        if a.mode == "starttls":
            kwargs["tls_context"] = context
        if a.auth:
            kwargs["authenticator"] = authenticator
            kwargs["auth_required"] = True
            kwargs["auth_require_tls"] = a.mode == "starttls"
        return SMTP(store, hostname="tellomar-test", **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if a.mode == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, a.port_file)
    loop.run_forever()


if __name__ == "__main__":
    main()
