#!/usr/bin/python3
"""A stand-in for the TravelLine TLConnect SOAP service on 127.0.0.1, for the
channel-manager tests. It serves HTTPS (--cert, --key) and writes its port to
--port-file once it listens.

GET /api/TLConnect.svc?singleWsdl answers the service description, whose
port "BasicHttpBinding_ITLConnectService" of service "TLConnectService" has
the address https://127.0.0.1:<port>/api/TLConnect.svc. POST to that address
is a SOAP 1.1 call; the operation is the last part of the SOAPAction header,
which must be the API namespace https://127.0.0.1:<port>/Api/TLConnect, "/"
and an action of the service; any other action gets a SOAP fault with status
500, as the service gives.

Every request is appended to --log as one JSON line: scheme, method, the
request target, the header lines as pairs, the action and the body in Base64,
so the tests compare what arrived byte for byte.

The answers come from --replies, a JSON list read anew for every request;
the first entry whose fields all match answers:
  "action":        the operation ("HotelReadReservationRQ"; for NotifReportRQ
                   its action "NotifReportRQRequest" matches too)
  "method":        "GET" or "POST"
  "body_contains": a text the request's body holds
  "times":         the entry answers only this many requests (counted anew
                   each time the replies file is written)
and it answers with
  "status":        200 by default
  "content_type":  "text/xml; charset=utf-8" by default
  "body", "body_b64" or "body_file": the whole body, or
  "ota_body":      the content of the operation's response element, put into
                   that element and an envelope, or
  "fault":         the text of a SOAP fault (status 500 unless given)
  "stall": true    the head and half the body, then nothing
  "trickle": s     the body one byte ("piece" bytes when given) every s
                   seconds
  "redirect": url  the status (307 unless given) with Location: url and no
                   body
  "close": true    the connection closed without a reply
Without a matching entry a GET answers the description and a call answers
its response element holding <Success/>, or with --username and --password
given and the request's Security header naming another account, the OTA
error of type 6, code 450.
"""
import argparse
import base64
import json
import os
import ssl
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from standin_log import answer_redirect, answer_trickle, record_request

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
OTA_NS = "http://www.opentravel.org/OTA/2003/05"
# Operation: (action path after the API namespace, response element).
OPERATIONS = {
    "HotelAvailNotifRQ": ("HotelAvailNotifRQ", "OTA_HotelAvailNotifRS"),
    "HotelAvailRQ": ("HotelAvailRQ", "OTA_HotelAvailRS"),
    "HotelRatePlanNotifRQ": ("HotelRatePlanNotifRQ", "OTA_HotelRatePlanNotifRS"),
    "HotelRateAmountNotifRQ": ("HotelRateAmountNotifRQ", "OTA_HotelRateAmountNotifRS"),
    "HotelReadReservationRQ": ("HotelReadReservationRQ", "OTA_ResRetrieveRS"),
    "NotifReportRQ": ("NotifReportRQRequest", "OTA_NotifReportRS"),
    "HotelInvNotifRQ": ("HotelInvNotifRQ", "OTA_HotelInvNotifRS"),
    "CancelRQ": ("CancelRQ", "OTA_CancelRS"),
    "HotelDescriptiveInfoRQ": ("HotelDescriptiveInfoRQ", "OTA_HotelDescriptiveInfoRS"),
}
ACTIONS = {path: op for op, (path, _) in OPERATIONS.items()}


def envelope(inner):
    return ('<s:Envelope xmlns:s="%s"><s:Body xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
            ' xmlns:xsd="http://www.w3.org/2001/XMLSchema">%s</s:Body></s:Envelope>'
            % (SOAP_NS, inner))


def response(op, content):
    element = OPERATIONS[op][1]
    return envelope('<%s xmlns="%s" Version="1.10" TimeStamp="2024-05-01T10:00:00">%s</%s>'
                    % (element, OTA_NS, content, element))


def fault(text):
    text = text.replace("&", "&amp;").replace("<", "&lt;")
    return envelope('<s:Fault><faultcode xmlns:a="http://schemas.microsoft.com/net/2005/12/'
                    'windowscommunicationfoundation/dispatcher">a:InternalServiceFault</faultcode>'
                    '<faultstring xml:lang="ru-RU">%s</faultstring></s:Fault>' % text)


def description(base, api):
    operations = "".join(
        '<wsdl:operation name="%s"><soap:operation soapAction="%s/%s" style="document"/>'
        '<wsdl:input><soap:body use="literal"/></wsdl:input>'
        '<wsdl:output><soap:body use="literal"/></wsdl:output></wsdl:operation>'
        % (op, api, path) for op, (path, _) in OPERATIONS.items())
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<wsdl:definitions name="TLConnectService" targetNamespace="http://tempuri.org/"'
            ' xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"'
            ' xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"'
            ' xmlns:tns="http://tempuri.org/" xmlns:i0="%s">'
            '<wsdl:binding name="BasicHttpBinding_ITLConnectService" type="i0:ITLConnectService">'
            '<soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>%s</wsdl:binding>'
            '<wsdl:service name="TLConnectService">'
            '<wsdl:port name="BasicHttpBinding_ITLConnectService"'
            ' binding="tns:BasicHttpBinding_ITLConnectService">'
            '<soap:address location="%s/api/TLConnect.svc"/></wsdl:port></wsdl:service>'
            '</wsdl:definitions>' % (api, operations, base))


def security_account(body, api):
    """The Username and Password of the request's Security header."""
    try:
        root = ET.fromstring(body)
    except ET.ParseError:
        return None
    security = root.find("{%s}Header/{%s}Security" % (SOAP_NS, api))
    if security is None:
        return None
    return security.get("Username"), security.get("Password")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--replies", required=True)
    parser.add_argument("--username")
    parser.add_argument("--password")
    args = parser.parse_args()
    lock = threading.Lock()
    used = {}  # times each entry answered, by its text
    written = [None]  # the replies file the counts belong to

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def handle_any(self):
            base = "https://127.0.0.1:%d" % self.server.server_address[1]
            api = base + "/Api/TLConnect"
            action = (self.headers.get("SOAPAction") or "").strip('"')
            segment = action.rsplit("/", 1)[-1]
            body, rules = record_request(self, "https", args.log, args.replies, lock,
                                         action=action)
            with lock:
                try:
                    info = os.stat(args.replies)
                    version = (info.st_ino, info.st_mtime_ns)
                except OSError:
                    version = None
                if version != written[0]:
                    written[0] = version
                    used.clear()
                text = body.decode("utf-8", "replace")
                rule = None
                for candidate in rules:
                    if "method" in candidate and candidate["method"] != self.command:
                        continue
                    if "action" in candidate and candidate["action"] not in (
                            segment, ACTIONS.get(segment)):
                        continue
                    if "body_contains" in candidate and candidate["body_contains"] not in text:
                        continue
                    key = json.dumps(candidate, sort_keys=True)
                    if "times" in candidate and used.get(key, 0) >= candidate["times"]:
                        continue
                    used[key] = used.get(key, 0) + 1
                    rule = candidate
                    break
            op = ACTIONS.get(segment) if action == api + "/" + segment else None
            if rule is not None:
                self.answer_rule(rule, op)
            elif self.command == "GET":
                if self.path.startswith("/api/TLConnect.svc") and "singleWsdl" in self.path:
                    self.answer(200, "text/xml; charset=UTF-8",
                                description(base, api).encode("utf-8"))
                else:
                    self.answer(404, "text/plain", b"no such page")
            elif op is None or not self.path.startswith("/api/TLConnect.svc"):
                self.answer(500, "text/xml; charset=utf-8",
                            fault("The message with Action '%s' cannot be processed at the "
                                  "receiver" % action).encode("utf-8"))
            else:
                account = security_account(body, api)
                if args.username is not None and account != (args.username, args.password):
                    content = ('<Errors><Error Type="6" Code="450">Authorization failed'
                               '</Error></Errors>')
                else:
                    content = "<Success/>"
                self.answer(200, "text/xml; charset=utf-8",
                            response(op, content).encode("utf-8"))

        def answer_rule(self, rule, op):
            if rule.get("close"):
                self.close_connection = True
                return
            if "redirect" in rule:
                answer_redirect(self, rule.get("status", 307), rule["redirect"])
                return
            status = rule.get("status", 200)
            if "body_b64" in rule:
                data = base64.b64decode(rule["body_b64"])
            elif "body_file" in rule:
                with open(rule["body_file"], "rb") as f:
                    data = f.read()
            elif "ota_body" in rule and op is not None:
                data = response(op, rule["ota_body"]).encode("utf-8")
            elif "fault" in rule:
                data = fault(rule["fault"]).encode("utf-8")
                status = rule.get("status", 500)
            else:
                data = rule.get("body", "").encode("utf-8")
            content_type = rule.get("content_type", "text/xml; charset=utf-8")
            if "trickle" in rule:
                answer_trickle(self, status, content_type, data, rule["trickle"],
                               rule.get("piece", 1))
                return
            if rule.get("stall"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(max(len(data), 2)))
                self.end_headers()
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                time.sleep(600)
                return
            self.answer(status, content_type, data)

        def answer(self, status, content_type, data):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = handle_any
        do_POST = handle_any

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
