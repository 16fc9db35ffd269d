#!/usr/bin/python3
"""A small web site over HTTPS on 127.0.0.1 for the tests, as web servers send pages:
moved pages answer with a redirection, and some pages come gzip-encoded.

Usage: tls_web_peer.py DIR CERT KEY

Prints the port it listens on, then serves until it is terminated. Every request is
recorded as one line "<method> <path>" in DIR/requests.
  DIR/redirects    lines "<path> <status> <location>": a request for the path answers
                   with that status and Location header.
  DIR/gzip         lines "<path>": the file of that path goes gzip-encoded
                   (Content-Encoding: gzip), whatever the request offered.
  DIR/site/<path>  the file a GET or a POST of /<path> answers with (404 when there is none).
"""
import gzip
import http.server
import os
import sys
import threading

from https_serve import serve

lock = threading.Lock()


def lines(name):
    try:
        with open(os.path.join(DIR, name)) as f:
            return [l.split() for l in f.read().splitlines() if l.strip()]
    except FileNotFoundError:
        return []


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        with lock:
            with open(os.path.join(DIR, "requests"), "a") as f:
                f.write(self.command + " " + self.path + "\n")
        path = self.path.split("?")[0]
        for redirect in lines("redirects"):
            if redirect[0] == path:
                self.send_response(int(redirect[1]))
                self.send_header("Location", redirect[2])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        file = os.path.join(DIR, "site", path.lstrip("/"))
        if not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if [path] in lines("gzip"):
            data = gzip.compress(data)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length:
            self.rfile.read(length)
        self.answer()

    def log_message(self, *args):
        pass


def main():
    global DIR
    DIR = sys.argv[1]
    os.makedirs(os.path.join(DIR, "site"), exist_ok=True)
    serve(Handler, sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
