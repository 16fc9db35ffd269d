"""Starts a test peer's HTTP server on 127.0.0.1 and a free port, over TLS when a certificate
and key are given; prints the port on the first line of output, then serves until killed."""
import http.server
import ssl


def serve(handler, cert=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
