#!/usr/bin/python3
"""A real SMTP server for the tests, on 127.0.0.1 and a free port.

Usage: smtp_peer.py OUTDIR [REJECTED-ADDRESS ...]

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

from aiosmtpd.smtp import SMTP


def decode_header(value):
    parts = []
    for text, charset in email.header.decode_header(value):
        if isinstance(text, bytes):
            text = text.decode(charset or "ascii", errors="replace")
        parts.append(text)
    return "".join(parts)


class Handler:
    def __init__(self, outdir, rejected):
        self.outdir = outdir
        self.rejected = set(rejected)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.rejected:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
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
        with open(base + ".headers", "w", encoding="utf-8") as f:
            for name, value in message.items():
                f.write("%s: %s\n" % (name, decode_header(value).replace("\r\n ", " ")))
        with open(base + ".body", "wb") as f:
            f.write(message.get_payload(decode=True) or b"")
        return "250 Message accepted for delivery"


class CountingSMTP(SMTP):
    def __init__(self, handler, outdir):
        super().__init__(handler, hostname="peer.test")
        self._outdir = outdir

    def connection_made(self, transport):
        with open(os.path.join(self._outdir, "connections"), "a") as f:
            f.write("connection\n")
        super().connection_made(transport)


async def main():
    outdir = sys.argv[1]
    handler = Handler(outdir, sys.argv[2:])
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: CountingSMTP(handler, outdir), host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
