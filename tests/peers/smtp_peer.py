#!/usr/bin/python3
"""A real SMTP server for the tests, on 127.0.0.1 (or ::1) and a free port.

Usage: smtp_peer.py OUTDIR [--ipv6] [--starttls CERT KEY | --tls CERT KEY]
                    [--auth USER PASSWORD] [--smtputf8]
                    [--refuse STEP REPLY ...] [REJECTED-ADDRESS ...]

With --ipv6 the server listens on the IPv6 loopback address ::1 instead of 127.0.0.1.
With --starttls the server offers STARTTLS and wants it before anything else; with --tls
it speaks TLS from the start. With --auth it wants a login (PLAIN or LOGIN) before MAIL and
accepts only that user and password; every login tried is appended to OUTDIR/logins as
"<user> ok" or "<user> refused".
With --smtputf8 the server offers SMTPUTF8. With --refuse it answers the command of STEP
(MAIL, RCPT, DATA, or END for the end of the message) with REPLY, a whole reply with its
code; a line feed in REPLY separates the lines of a reply of several lines.

The envelope is held to its syntax: MAIL FROM:<address> and RCPT TO:<address>, the address
alone in angle brackets (optionally followed by parameters). Anything else, such as a
display name, is answered with 501. Every MAIL and RCPT command is appended to
OUTDIR/commands as it came.

Prints "PORT <n>" on its first line once it listens. For every message it accepts it
writes, before answering the end of the data:
  OUTDIR/<n>.envelope  the envelope sender, then each recipient, one per line
  OUTDIR/<n>.raw       the message as received (after the transport's dot handling)
  OUTDIR/<n>.headers   each header as "Name: value", the value decoded, one per line
  OUTDIR/<n>.body      the body as a mail reader shows it (transfer encoding undone)
Every connection appends a line to OUTDIR/connections. A RCPT for one of the rejected
addresses is answered with 550. Runs until it is terminated.
"""
import asyncio
import email
import email.header
import email.policy
import os
import signal
import sys

import re
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


def decode_header(value):
    parts = []
    for text, charset in email.header.decode_header(value):
        # The parts outside encoded words come back as raw-unicode-escape bytes.
        if isinstance(text, bytes):
            text = text.decode(charset or "raw-unicode-escape", errors="replace")
        parts.append(text)
    return "".join(parts)


class Handler:
    def __init__(self, outdir, rejected, refusals):
        self.outdir = outdir
        self.rejected = set(rejected)
        self.refusals = refusals
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if "MAIL" in self.refusals:
            return self.refusals["MAIL"]
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "RCPT" in self.refusals:
            return self.refusals["RCPT"]
        if address in self.rejected:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "END" in self.refusals:
            return self.refusals["END"]
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        raw = envelope.original_content
        with open(base + ".envelope", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                f.write(rcpt + "\n")
        with open(base + ".raw", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        # Headers may hold UTF-8 as it is (an address, after SMTPUTF8).
        headers = email.message_from_string(raw.decode("utf-8", errors="replace"),
                                            policy=email.policy.compat32)
        with open(base + ".headers", "w", encoding="utf-8") as f:
            for name, value in headers.items():
                # Unfolding takes the line breaks out and leaves the blanks after them.
                unfolded = value.replace("\r\n", "").replace("\n", "")
                f.write("%s: %s\n" % (name, decode_header(unfolded)))
        with open(base + ".body", "wb") as f:
            f.write(message.get_payload(decode=True) or b"")
        return "250 Message accepted for delivery"


# The path of MAIL FROM or RCPT TO: the address alone in angle brackets, then parameters.
ENVELOPE_PATH = re.compile(r'^(FROM|TO):<[^<>"\s]*>(\s+\S.*)?$', re.IGNORECASE)


class CountingSMTP(SMTP):
    def __init__(self, handler, outdir, refusals, **options):
        super().__init__(handler, hostname="peer.test", **options)
        self._outdir = outdir
        self._refusals = refusals

    async def _envelope_command(self, arg, command):
        with open(os.path.join(self._outdir, "commands"), "a", encoding="utf-8",
                  errors="surrogateescape") as f:
            f.write("%s %s\n" % (command, arg))
        if arg is not None and not ENVELOPE_PATH.match(arg):
            await self.push("501 5.1.3 Bad address syntax: the path is <address>")
            return False
        return True

    async def smtp_MAIL(self, arg):
        if await self._envelope_command(arg, "MAIL"):
            await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        if await self._envelope_command(arg, "RCPT"):
            await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        if "DATA" in self._refusals and self.envelope.rcpt_tos:
            await self.push(self._refusals["DATA"])
            return
        await super().smtp_DATA(arg)

    def connection_made(self, transport):
        with open(os.path.join(self._outdir, "connections"), "a") as f:
            f.write("connection\n")
        super().connection_made(transport)


def reply(text):
    return "\r\n".join(text.split("\n"))


def authenticator(outdir, user, password):
    def check(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        with open(os.path.join(outdir, "logins"), "a") as f:
            f.write("%s %s\n" % (login, "ok" if ok else "refused"))
        return AuthResult(success=ok)
    return check


async def main():
    outdir = sys.argv[1]
    args = sys.argv[2:]
    options, server_ssl, host, refusals = {}, None, "127.0.0.1", {}
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag in ("--starttls", "--tls"):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.pop(0), args.pop(0))
            if flag == "--starttls":
                options.update(tls_context=context, require_starttls=True)
            else:
                server_ssl = context
        elif flag == "--smtputf8":
            options.update(enable_SMTPUTF8=True)
        elif flag == "--refuse":
            step = args.pop(0).upper()
            refusals[step] = reply(args.pop(0))
        elif flag == "--ipv6":
            host = "::1"
        elif flag == "--auth":
            user, password = args.pop(0), args.pop(0)
            options.update(authenticator=authenticator(outdir, user, password),
                           auth_required=True, auth_require_tls=server_ssl is None)
    handler = Handler(outdir, args, refusals)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: CountingSMTP(handler, outdir, refusals, **options), host=host, port=0,
        ssl=server_ssl)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
