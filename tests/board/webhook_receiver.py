#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A webhook receiver for the board's tests, on a loopback port of its own.

usage: webhook_receiver.py SECRET_FILE LOG PLAN [CERT KEY]

PLAN is the statuses it answers one message with, attempt after attempt
("500,500,200": fails twice, then takes it; the last repeats); "429:2"
answers 429 with Retry-After: 2. Each request is one JSON line in LOG: the
message id, its timestamp, the body, the status answered, when it came, and
whether its signature checks (computed here with Python's hmac, apart from
the board's libsodium). Once it listens, LOG.port holds its port. With CERT and KEY it speaks
https with that certificate.
"""
import base64
import hashlib
import hmac
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

secret_file, log_path, plan_text = sys.argv[1:4]
with open(secret_file, "rb") as f:
    secret = f.read().strip()
key = base64.b64decode(secret[len(b"whsec_"):]) if secret.startswith(b"whsec_") else secret
plan = plan_text.split(",")
seen = {}
lock = threading.Lock()


def verified(message_id, timestamp, body, header):
    signed = message_id.encode() + b"." + timestamp.encode() + b"." + body
    expected = "v1," + base64.b64encode(hmac.new(key, signed, hashlib.sha256).digest()).decode()
    return any(hmac.compare_digest(expected, s) for s in header.split(" "))


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        message_id = self.headers.get("webhook-id", "")
        timestamp = self.headers.get("webhook-timestamp", "")
        with lock:
            attempt = seen.get(message_id, 0)
            seen[message_id] = attempt + 1
            step = plan[min(attempt, len(plan) - 1)]
            status, _, retry_after = step.partition(":")
            record = {
                "id": message_id,
                "timestamp": timestamp,
                "content_type": self.headers.get("Content-Type", ""),
                "body": body.decode("utf-8", "replace"),
                "status": int(status),
                "at": time.time(),
                "verified": verified(message_id, timestamp, body,
                                     self.headers.get("webhook-signature", "")),
            }
            with open(log_path, "a") as log:
                log.write(json.dumps(record) + "\n")
        self.send_response(int(status))
        if retry_after:
            self.send_header("Retry-After", retry_after)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(log_path + ".port.tmp", "w") as f:
    f.write(str(server.server_address[1]) + "\n")
os.rename(log_path + ".port.tmp", log_path + ".port")
server.serve_forever()
