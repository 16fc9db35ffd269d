#!/usr/bin/python3
"""An IndexNow endpoint and a small web site on 127.0.0.1 for the tests.

Usage: indexnow_peer.py DIR [CERT KEY]     (with CERT and KEY it speaks HTTPS)

Prints the port it listens on, then serves until it is terminated.
  /indexnow        records the request and answers with the next line of DIR/answers
                   ("<status>" or "<status> <Retry-After>", the header being all the
                   rest of the line), or 200 when none is left.
                   Request n is recorded as DIR/req/<n>.method, .target, .type, .body.
                   A slow endpoint: DIR/delay holds the seconds each answer waits, and
                   DIR/hold a number of requests no answer goes out before (waiting at
                   most 10 s for them).
  anything else    a GET answers with the file DIR/site/<path> (404 when there is none).
"""
import http.server
import os
import ssl
import sys
import threading
import time

lock = threading.Condition()
state = {"count": 0, "answered": 0}


def setting(name):
    try:
        with open(os.path.join(DIR, name)) as f:
            return float(f.read().strip() or "0")
    except FileNotFoundError:
        return 0


class Handler(http.server.BaseHTTPRequestHandler):
    def record(self, body):
        with lock:
            state["count"] += 1
            n = state["count"]
            lock.notify_all()
        base = os.path.join(DIR, "req", str(n))
        for suffix, data in ((".target", self.path.encode()),
                             (".type", (self.headers.get("Content-Type") or "").encode()),
                             (".body", body),
                             (".method", self.command.encode())):
            with open(base + suffix + ".tmp", "wb") as f:
                f.write(data)
            os.rename(base + suffix + ".tmp", base + suffix)

    def next_answer(self):
        with lock:
            try:
                with open(os.path.join(DIR, "answers")) as f:
                    lines = [l.split(None, 1) for l in f.read().splitlines() if l.strip()]
            except FileNotFoundError:
                lines = []
            i = state["answered"]
            state["answered"] += 1
        return lines[i] if i < len(lines) else ["200"]

    def endpoint(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        self.record(body)
        with lock:
            lock.wait_for(lambda: state["count"] >= setting("hold"), timeout=10)
        time.sleep(setting("delay"))
        answer = self.next_answer()
        self.send_response(int(answer[0]))
        if len(answer) > 1:
            self.send_header("Retry-After", answer[1])
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        self.endpoint()

    def do_GET(self):
        if self.path.split("?")[0] == "/indexnow":
            self.endpoint()
            return
        path = os.path.join(DIR, "site", self.path.split("?")[0].lstrip("/"))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if path.endswith(".html") else "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    global DIR
    DIR = sys.argv[1]
    os.makedirs(os.path.join(DIR, "req"), exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
