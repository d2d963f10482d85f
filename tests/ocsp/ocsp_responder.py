#!/usr/bin/env python3
"""A loopback OCSP responder for the tests: each POSTed request is answered by
`openssl ocsp` signing offline from an index, so the answers are OpenSSL's own.
It binds 127.0.0.1 on a free port and writes the port to --port-file.

--mode normal    answer with the signed response (HTTP/1.0 200)
       status500 answer "500 Internal Server Error" with an HTML body
       empty     answer 200 with an empty body
       silent    accept and never answer
--tls CERT KEY   serve HTTPS with that certificate
--signer NAME    sign with NAME.pem / NAME.key of --dir (default ca)
--issuer NAME    answer for certificates issued by NAME.pem (default ca)
"""
import argparse
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True, help="holds index.txt, ca.pem, ca.key")
    p.add_argument("--port-file", required=True)
    p.add_argument("--mode", default="normal")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--count-file", help="the number of requests answered is written here")
    p.add_argument("--signer", default="ca")
    p.add_argument("--issuer", default="ca")
    a = p.parse_args()
    count = [0]
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            with lock:
                count[0] += 1
                if a.count_file:
                    with open(a.count_file, "w") as f:
                        f.write(str(count[0]))
            if a.mode == "silent":
                time.sleep(3600)
                return
            if a.mode == "status500":
                page = b"<html><body>broken</body></html>"
                self.send_response(500)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
                return
            answer = b""
            if a.mode == "normal":
                with tempfile.TemporaryDirectory() as t:
                    req = os.path.join(t, "req.der")
                    resp = os.path.join(t, "resp.der")
                    with open(req, "wb") as f:
                        f.write(body)
                    subprocess.run(["openssl", "ocsp", "-index", "index.txt", "-rsigner", a.signer + ".pem",
                                    "-rkey", a.signer + ".key", "-CA", a.issuer + ".pem", "-reqin", req,
                                    "-respout", resp, "-nmin", "10"],
                                   cwd=a.dir, check=True, capture_output=True)
                    with open(resp, "rb") as f:
                        answer = f.read()
            self.send_response(200)
            self.send_header("Content-type", "application/ocsp-response")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if a.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.tls[0], a.tls[1])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    with open(a.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(a.port_file + ".tmp", a.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
