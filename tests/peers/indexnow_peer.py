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

Strict (DIR/strict exists): the endpoint first checks the request as the protocol's
public text describes it, and answers 400 (bad request, invalid format), 422 (URLs not
of the host, a key that does not match the schema) or 403 (no key file holding the key)
when it is not right; the verdict ("200", or the status and why) goes to
DIR/req/<n>.verdict. A request it finds right gets the answer above.
  POST  Content-Type "application/json; charset=utf-8"; a body of UTF-8 JSON, an object of
        "host", "key", "urlList" (at least one URL) and optionally "keyLocation", all texts.
  GET   ?url=…&key=…[&keyLocation=…], each once, in UTF-8.
  key   8 to 128 of a-z, A-Z, 0-9 and "-".
  URLs  http or https, with no blank or control character, each of the host (read as a
        browser reads it: the host ends at "/", "\\", "?" or "#"); the key location too,
        and the URLs in its folder or below (their paths with "\\" read as "/" and the "."
        and ".." segments taken out, as a browser does).
  The key file is the site's file at the key location's path (or /<key>.txt) and must
  hold the key (a line end after it is fine).
"""
import http.server
import json
import os
import re
import urllib.parse
import sys
import threading
import time

from https_serve import serve

lock = threading.Condition()
state = {"count": 0, "answered": 0}


def setting(name):
    try:
        with open(os.path.join(DIR, name)) as f:
            return float(f.read().strip() or "0")
    except FileNotFoundError:
        return 0


KEY = re.compile(r"[a-zA-Z0-9-]{8,128}")
CONTENT_TYPE = "application/json; charset=utf-8"


class Refused(Exception):
    def __init__(self, status, why):
        super().__init__(why)
        self.status = status


def url_parts(url):
    """(host, path) of an http or https URL as a browser reads it, or Refused 400."""
    if any(ord(c) <= 0x20 or ord(c) == 0x7F for c in url):
        raise Refused(400, "blank or control character in " + ascii(url))
    m = re.match(r"(?i)(https?)://([^/\\?#]*)(.*)", url)
    if not m or not m.group(2):
        raise Refused(400, "not an absolute http or https URL: " + ascii(url))
    authority = m.group(2).rsplit("@", 1)[-1]
    if authority.startswith("["):
        host = authority[:authority.find("]") + 1]
    else:
        host = authority.rsplit(":", 1)[0] if ":" in authority else authority
    if not host:
        raise Refused(400, "no host in " + ascii(url))
    rest = m.group(3)
    path = re.split(r"[?#]", rest.replace("\\", "/"), maxsplit=1)[0] or "/"
    # The "." and ".." segments (also written %2e) taken out, as a browser does.
    out = []
    segments = path.split("/")[1:]
    for i, segment in enumerate(segments):
        dots = segment.lower().replace("%2e", ".")
        last = i == len(segments) - 1
        if dots == "..":
            if out:
                out.pop()
            if last:
                out.append("")
        elif dots == ".":
            if last:
                out.append("")
        else:
            out.append(segment)
    return host.lower(), "/" + "/".join(out)


def check_submission(host, key, key_location, urls):
    if not isinstance(key, str) or not KEY.fullmatch(key):
        raise Refused(422, "key does not match the schema: " + ascii(key))
    for url in urls:
        if not isinstance(url, str):
            raise Refused(400, "a URL that is not a text")
        if url_parts(url)[0] != host:
            raise Refused(422, "URL not of the host " + host + ": " + ascii(url))
    path = "/" + key + ".txt"
    if key_location is not None:
        location_host, path = url_parts(key_location)
        if location_host != host:
            raise Refused(422, "key location not on the host " + host)
        folder = path[:path.rfind("/") + 1]
        for url in urls:
            if not url_parts(url)[1].startswith(folder):
                raise Refused(422, "URL outside the key location's folder " + folder + ": " +
                              ascii(url))
    try:
        with open(os.path.join(DIR, "site", path.lstrip("/")), "rb") as f:
            held = f.read()
    except (FileNotFoundError, IsADirectoryError):
        raise Refused(403, "no key file at " + path)
    if held not in (key.encode(), key.encode() + b"\n", key.encode() + b"\r\n"):
        raise Refused(403, "the key file at " + path + " does not hold the key")


def check_post(content_type, body):
    if content_type != CONTENT_TYPE:
        raise Refused(400, "content type " + ascii(content_type))
    try:
        data = json.loads(body.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, ValueError) as e:
        raise Refused(400, "body is not UTF-8 JSON: " + str(e))
    if not isinstance(data, dict) or set(data) - {"host", "key", "keyLocation", "urlList"}:
        raise Refused(400, "body is not an object of host, key, keyLocation and urlList")
    host, urls = data.get("host"), data.get("urlList")
    if not isinstance(host, str) or not host or not isinstance(urls, list) or not urls:
        raise Refused(400, "no host or no urlList")
    key_location = data.get("keyLocation")
    if key_location is not None and not isinstance(key_location, str):
        raise Refused(400, "keyLocation is not a text")
    check_submission(host.lower(), data.get("key"), key_location, urls)


def check_get(target):
    query = target.split("?", 1)[1] if "?" in target else ""
    try:
        fields = urllib.parse.parse_qs(query, keep_blank_values=True, strict_parsing=True,
                                       encoding="utf-8", errors="strict")
    except (UnicodeDecodeError, ValueError) as e:
        raise Refused(400, "query is not form-encoded UTF-8: " + str(e))
    if set(fields) - {"url", "key", "keyLocation"} or any(len(v) != 1 for v in fields.values()):
        raise Refused(400, "query fields " + ascii(sorted(fields)))
    if "url" not in fields or "key" not in fields:
        raise Refused(400, "no url or no key")
    url = fields["url"][0]
    location = fields["keyLocation"][0] if "keyLocation" in fields else None
    check_submission(url_parts(url)[0], fields["key"][0], location, [url])


class Handler(http.server.BaseHTTPRequestHandler):
    def verdict(self, body):
        """None when not strict; else (status, why) with status 200 for a right request."""
        if not os.path.exists(os.path.join(DIR, "strict")):
            return None
        try:
            if self.command == "POST":
                check_post(self.headers.get("Content-Type") or "", body)
            else:
                check_get(self.path)
        except Refused as e:
            return e.status, str(e)
        return 200, ""

    def record(self, body, verdict):
        with lock:
            state["count"] += 1
            n = state["count"]
            lock.notify_all()
        base = os.path.join(DIR, "req", str(n))
        for suffix, data in ((".target", self.path.encode()),
                             (".type", (self.headers.get("Content-Type") or "").encode()),
                             (".body", body),
                             (".verdict", b"" if verdict is None else
                              (str(verdict[0]) + (" " + verdict[1] if verdict[1] else "")).encode()),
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
        verdict = self.verdict(body)
        self.record(body, verdict)
        with lock:
            lock.wait_for(lambda: state["count"] >= setting("hold"), timeout=10)
        time.sleep(setting("delay"))
        if verdict is not None and verdict[0] != 200:
            answer = [str(verdict[0])]
        else:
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
    if len(sys.argv) > 3:
        serve(Handler, sys.argv[2], sys.argv[3])
    else:
        serve(Handler)


if __name__ == "__main__":
    main()
