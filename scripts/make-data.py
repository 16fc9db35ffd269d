#!/usr/bin/env python3
"""Writes the bundled catalogue in data/: the category list, the engine index, the data
version and one definition file per engine.

    scripts/make-data.py [OUTPUT_DIR]      (default: data/ beside scripts/)

The category texts are read from core/submit/request.cpp, where the program keeps them,
so the category file and the program's category indices cannot drift apart. The output is
the same on every run: commit it after running the script.

Every host of the classic engines lies under the reserved .example domain; the tests point
engines at 127.0.0.1. The IndexNow engines carry the real endpoints (each is also a setting
of the program, which the tests point at 127.0.0.1).
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA_VERSION = "2.35"


def category_texts():
    with open(os.path.join(ROOT, "core", "submit", "request.cpp"), encoding="utf-8") as f:
        source = f.read()
    begin = source.index("// category texts: begin")
    end = source.index("// category texts: end")
    texts = re.findall(r'"([^"\\]*)"', source[begin:end])
    if len(texts) != 139:
        raise SystemExit(f"expected 139 category texts in request.cpp, found {len(texts)}")
    return texts


# Parameter-name styles of the engines' forms, in the order
# URL TITLE NAME EMAIL COMPANY ADDRESS CITY STATE ZIP COUNTRY PHONE FAX DESC KEYWORDS category.
FIELD_KEYS = ["URL", "TITLE", "NAME", "EMAIL", "COMPANY", "ADDRESS", "CITY", "STATE", "ZIP",
              "COUNTRY", "PHONE", "FAX", "DESC", "KEYWORDS", "category"]
FIELD_STYLES = {
    "plain": ["url", "title", "name", "email", "company", "address", "city", "state", "zip",
              "country", "phone", "fax", "description", "keywords", "category"],
    "capital": ["URL", "Title", "Contact", "Email", "Organization", "Street", "City", "State",
                "PostalCode", "Country", "Phone", "Fax", "Description", "Keywords", "Category"],
    "prefixed": ["site_url", "site_title", "contact_name", "contact_email", "company_name",
                 "addr", "city", "region", "postcode", "country", "tel", "fax", "desc", "kw",
                 "cat"],
    "short": ["u", "t", "n", "e", "org", "a", "c", "s", "z", "co", "p", "f", "d", "k", "cat"],
}


def split_category(text):
    for sep in (" => ", " = "):
        if sep in text:
            return text.split(sep, 1)
    return [text]


def words(text):
    return re.findall(r"[A-Za-z0-9]+", text.replace("&", " and "))


# Category-value styles: each engine spells the categories its own way. The values go out
# exactly as written, so they hold only characters that need no encoding.
def category_value(style, index, text):
    parts = split_category(text)
    if style == "path":
        return "/".join("_".join(words(p)) for p in parts)
    if style == "slug":
        return "-".join(w.lower() for p in parts for w in words(p))
    if style == "code":
        return str(1000 + index * 7)
    if style == "dotted":
        return ".".join("".join(words(p)).lower() for p in parts)
    if style == "encoded":
        return "%3A+".join("+".join(words(p)) for p in parts)
    raise ValueError(style)


class Engine:
    def __init__(self, name, method="POST", path="/cgi-bin/addurl.cgi", fields="plain",
                 drop=(), categories="path", extras=(), host=None):
        self.name = name
        self.method = method
        self.path = path
        self.fields = fields
        self.drop = set(drop)
        self.categories = categories
        self.extras = list(extras)
        self.host = host or re.sub(r"[^a-z0-9]", "", name.lower())


CONTACT = ("NAME", "COMPANY", "ADDRESS", "CITY", "STATE", "ZIP", "COUNTRY", "PHONE", "FAX")

ENGINES = [
    # The major engines.
    Engine("AOL NetFind", fields="capital", categories="code",
           extras=[("lang", "en"), ("submit", "Add+Site")]),
    Engine("Excite", path="/relcontent/addurl.cgi", fields="plain", drop=("FAX",),
           categories="slug", extras=[("look", "excite"), ("action", "add"), ("agree", "on")]),
    Engine("HotBot", method="GET", path="/addurl2.html", drop=CONTACT, categories="dotted",
           extras=[("submit", "Add+URL")]),
    Engine("Infoseek", method="GET", path="/AddURL/addurl", drop=CONTACT, categories="path",
           extras=[("sv", "IS"), ("lk", "ip-noframes")]),
    Engine("Lycos", method="GET", path="/cgi-bin/spider_now.pl", drop=CONTACT,
           categories="slug", extras=[("x", "0"), ("y", "0")]),
    Engine("Veltrop Search", path="/cgi-bin/addsite.cgi", fields="prefixed", categories="code",
           extras=[("source", "veltrop"), ("version", DATA_VERSION), ("notify", "yes")],
           host="search.norvane"),
    Engine("Webcrawler", path="/cgi-bin/addurl", fields="plain",
           drop=("ADDRESS", "PHONE", "FAX", "ZIP"), categories="encoded",
           extras=[("action", "add"), ("submit", "Submit+URL")]),
    Engine("Alta Vista", method="GET", path="/cgi-bin/newurl", drop=CONTACT,
           categories="dotted", extras=[("ad", "1")]),
    Engine("Yahoo", path="/bin/add", fields="capital", categories="path",
           extras=[("suggest", "1"), ("lang", "us"), ("agree", "I+Agree"), ("step", "2")]),
    # The engines whose action URL the program builds.
    Engine("Meta Data", method="GET", path="/cgi-bin/RDU/Harvest/admin.cgi", drop=CONTACT,
           categories="code", extras=[("node", "Rootnodes")]),
    Engine("Lycos UK", method="GET", path="/cgi-bin/spider_now.pl", drop=CONTACT,
           categories="slug", extras=[("lang", "en-gb")]),
    Engine("Lycos Germany", method="GET", path="/cgi-bin/spider_now.pl", drop=CONTACT,
           categories="slug", extras=[("lang", "de")]),
    Engine("Lycos Sweden", method="GET", path="/cgi-bin/urlSave", drop=CONTACT,
           categories="slug", extras=[("lang", "sv")]),
    Engine("Intersearch", method="GET", path="/cgi-bin/add", fields="short", drop=CONTACT,
           categories="code", extras=[("src", "addurl")]),
    Engine("Infospace", method="GET", path="/homepage", fields="plain", categories="path",
           extras=[("type", "biz"), ("arbooos", "1")]),
    Engine("Fireball", method="GET", path="/register-fireball.fcg", drop=CONTACT,
           categories="dotted", extras=[("action", "register")]),
    Engine("Eule", method="GET", path="/cgi-bin/addurl.exe", fields="capital", drop=CONTACT,
           categories="slug", extras=[("sprache", "de")]),
    Engine("Scrub The Web", path="/cgi-bin/addurl.cgi", fields="capital",
           drop=("ADDRESS", "CITY", "STATE", "ZIP", "PHONE", "FAX"), categories="encoded",
           extras=[("action", "Add+Listing"), ("terms", "accepted")]),
    Engine("Northern Light", method="GET", path="/cgi-bin/urlsubmit.pl", drop=CONTACT,
           categories="code", extras=[("sb.x", "37"), ("sb.y", "9")]),
    Engine("Austronaut", method="GET", path="/cgi-bin/url.pl", drop=CONTACT,
           categories="slug", extras=[("land", "at")]),
    Engine("Ariana", method="GET", path="/abin/addurl.pl", drop=CONTACT, categories="dotted",
           extras=[("lang", "fr")]),
    Engine("Anzwers", method="GET", path="/addurl.html", drop=CONTACT, categories="path",
           extras=[("Send", "Send")]),
    Engine("Euro Seek Links", path="/page", fields="prefixed",
           drop=("ADDRESS", "CITY", "STATE", "ZIP", "PHONE", "FAX", "COMPANY"),
           categories="code", extras=[("page", "addurl2"), ("ifl", "uk")]),
    # Other directories.
    Engine("Bluefern Directory", fields="prefixed", categories="slug",
           extras=[("listing", "free"), ("agree", "1")]),
    Engine("Harbor Links", path="/submit.php", fields="plain", drop=("FAX",),
           categories="code", extras=[("op", "submit"), ("lang", "en"), ("terms", "yes")]),
    Engine("Meridian Index", path="/cgi-bin/suggest.pl", fields="capital",
           categories="encoded", extras=[("mode", "suggest")]),
    Engine("Pinecone Search", path="/add", fields="short", drop=("FAX", "PHONE"),
           categories="dotted", extras=[("v", "2"), ("ok", "Add+my+site")]),
    Engine("Quillmap", path="/cgi-bin/newsite.cgi", fields="plain", categories="path",
           extras=[("region", "world"), ("submit", "Send")]),
    Engine("Tidewater Web Guide", path="/guide/add.cgi", fields="prefixed",
           drop=("ADDRESS", "FAX"), categories="slug",
           extras=[("guide", "main"), ("review", "1"), ("submit", "Add+Site")]),
]


# IndexNow engines: name, endpoint, home page. The first is the global endpoint, which shares
# what it receives with every engine that takes part; the program keeps the same endpoints
# as the defaults of its settings (core/app/settings.cpp).
INDEXNOW_ENGINES = [
    ("IndexNow", "https://api.indexnow.org/indexnow", "https://www.indexnow.org/"),
    ("Bing IndexNow", "https://www.bing.com/indexnow", "https://www.bing.com/"),
    ("Naver IndexNow", "https://searchadvisor.naver.com/indexnow",
     "https://searchadvisor.naver.com/"),
    ("Seznam IndexNow", "https://search.seznam.cz/indexnow", "https://search.seznam.cz/"),
    ("Yandex IndexNow", "https://yandex.com/indexnow", "https://yandex.com/"),
    ("Yep IndexNow", "https://indexnow.yep.com/indexnow", "https://yep.com/"),
]


# Live ranking sources (data/<name>.vrs): search services that answer in JSON. No key and
# no instance address is ever written here: those are the user's settings or keyring.
RANKING_SOURCES = [
    ("SearXNG", [
        "[SOURCE]",
        "NAME=SearXNG",
        "URL={instance}/search?q={phrase}&format=json&pageno={page}",
        "METHOD=GET",
        "FIRSTPAGE=1",
        "PAGESIZE=10",
        "RESULTS=results[].url",
        "FORBIDDEN=the instance does not answer in JSON. Enable json under search: formats in "
        "its settings.yml (formats: [html, json]) and restart it.",
        "",
        "[HEADERS]",
        "Accept=application/json",
        "",
    ]),
    ("Brave Search", [
        "[SOURCE]",
        "NAME=Brave Search",
        "URL=https://api.search.brave.com/res/v1/web/search?q={phrase}&count=20&offset={page}",
        "METHOD=GET",
        "FIRSTPAGE=0",
        "PAGESIZE=20",
        "RESULTS=web.results[].url",
        "KEYHEADER=X-Subscription-Token",
        "UNAUTHORIZED=the API key was refused. Check the key stored for Brave Search "
        "(veltrop-cli rank key --source \"Brave Search\") and the plan it belongs to.",
        "",
        "[HEADERS]",
        "Accept=application/json",
        "",
    ]),
]


def indexnow_definition_text(endpoint, home):
    lines = ["[SITE]", "KIND=IndexNow", f"ACTION={endpoint}", "METHOD=POST", f"URL={home}", ""]
    return "\r\n".join(lines) + "\r\n"


def definition_text(engine, categories):
    lines = ["[SITE]",
             f"ACTION=http://submit.{engine.host}.example{engine.path}",
             f"METHOD={engine.method}",
             f"URL=http://www.{engine.host}.example/",
             "",
             "[Fields]"]
    names = FIELD_STYLES[engine.fields]
    for key, name in zip(FIELD_KEYS, names):
        if key not in engine.drop:
            lines.append(f"{key}={name}")
    lines += ["", "[Categories]"]
    for index, text in enumerate(categories):
        lines.append(f"{index}={category_value(engine.categories, index, text)}")
    lines += ["", "[ExtraFields]", f"extrafields={len(engine.extras)}"]
    for number, (name, value) in enumerate(engine.extras, start=1):
        lines.append(f"Extra{number}={name},{value}")
    lines.append("")
    for line in lines:
        if len(line.encode("utf-8")) > 255:
            raise SystemExit(f"{engine.name}: line longer than 255 bytes: {line}")
    return "\r\n".join(lines) + "\r\n"


def list_text(items):
    return "".join(item + "\r\n" for item in items)


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    os.makedirs(out, exist_ok=True)
    categories = category_texts()
    names = [e.name for e in ENGINES] + [name for name, _, _ in INDEXNOW_ENGINES]
    if len(set(names)) != len(names):
        raise SystemExit("engine names must be unique")
    write(os.path.join(out, "categories.vlx"), list_text(categories))
    write(os.path.join(out, "sites.vlx"), list_text(sorted(names, key=str.lower)))
    write(os.path.join(out, "vlversion.vlx"), f"[VERSION]\r\nversion={DATA_VERSION}\r\n\r\n")
    for engine in ENGINES:
        write(os.path.join(out, engine.name + ".vlx"), definition_text(engine, categories))
    for name, endpoint, home in INDEXNOW_ENGINES:
        write(os.path.join(out, name + ".vlx"), indexnow_definition_text(endpoint, home))
    for name, lines in RANKING_SOURCES:
        for line in lines:
            if len(line.encode("utf-8")) > 255:
                raise SystemExit(f"{name}: line longer than 255 bytes: {line}")
        write(os.path.join(out, name + ".vrs"), "\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
