#!/usr/bin/python3
"""An HTTPS engine page on 127.0.0.1 for the tests: answers every GET and POST with a short
page. Prints the port it listens on, then serves until it is terminated.
Usage: tls_server.py CERT KEY"""
import http.server
import sys

from https_serve import serve


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        received = self.rfile.read(length) if length else b""
        body = b"<html><body>secure " + self.command.encode() + b" " + received + b"</body></html>"
        self.send_response(200, "OK")
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer

    def log_message(self, *args):
        pass


def main():
    serve(Handler, sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
