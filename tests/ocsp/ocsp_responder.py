#!/usr/bin/env python3
"""A loopback OCSP responder for the tests: each POSTed request is answered by
`openssl ocsp` signing offline from an index, so the answers are OpenSSL's own.
It binds 127.0.0.1 on a free port and writes the port to --port-file.

--mode normal    answer with the signed response (HTTP/1.0 200)
       status500 answer "500 Internal Server Error" with an HTML body
       empty     answer 200 with an empty body
       silent    accept and never answer
       trylater  answer with responseStatus tryLater (3) and no responseBytes
       replay    answer the first request normally and every later one with
                 that same first answer (its nonce is the first request's)
       stale     a signed answer whose nextUpdate passed a day ago
       future    a signed answer whose thisUpdate lies an hour ahead
       fresh     the same with thisUpdate a minute ago, nextUpdate in an hour
       old-no-next  thisUpdate eight days ago and no nextUpdate
       recent-no-next  thisUpdate six days ago and no nextUpdate
       trickle   the signed answer, its bytes sent one at a time, 0.2 s apart
       trickle-record  (with --tls) a whole answer sealed in one TLS record,
                 whose bytes are sent one at a time, 0.05 s apart: every
                 single receive is short, one record read takes minutes
                 (stale, future and fresh are built with pyca/cryptography from the
                 index, echoing the request's nonce)
       second-malformed  the signed answer about the certificate asked about
                 followed by a second SingleResponse (about another
                 certificate of the index) whose thisUpdate is not a time,
                 re-signed by the signer: well signed, malformed in part
--no-certs       the answer carries no certificates (openssl -resp_no_certs)
--key-id         the responderID is the signer's key hash (openssl -resp_key_id)
--rsigopt OPT    an openssl ocsp -rsigopt for the signature (rsa_padding_mode:pss), repeatable
--tls CERT KEY   serve HTTPS with that certificate
--signer NAME    sign with NAME.pem / NAME.key of --dir (default ca)
--issuer NAME    answer for certificates issued by NAME.pem (default ca)
"""
import argparse
import datetime
import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def openssl_answer(a, body):
    """The signed answer of `openssl ocsp` to the DER request `body`."""
    with tempfile.TemporaryDirectory() as t:
        req = os.path.join(t, "req.der")
        resp = os.path.join(t, "resp.der")
        with open(req, "wb") as f:
            f.write(body)
        extra = (["-resp_no_certs"] if a.no_certs else []) + (["-resp_key_id"] if a.key_id else [])
        for opt in a.rsigopt or []:
            extra += ["-rsigopt", opt]
        subprocess.run(["openssl", "ocsp", "-index", "index.txt", "-rsigner", a.signer + ".pem",
                        "-rkey", a.signer + ".key", "-CA", a.issuer + ".pem", "-reqin", req,
                        "-respout", resp, "-nmin", "10"] + extra,
                       cwd=a.dir, check=True, capture_output=True)
        with open(resp, "rb") as f:
            return f.read()


def tlv(data, at):
    """(start of contents, end of element) of the DER element at `at`."""
    n = data[at + 1]
    if n < 0x80:
        return at + 2, at + 2 + n
    k = n & 0x7F
    length = int.from_bytes(data[at + 2:at + 2 + k], "big")
    return at + 2 + k, at + 2 + k + length


def second_malformed_answer(a, body):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import padding
    from cryptography.x509 import ocsp

    req = ocsp.load_der_ocsp_request(body)
    certs = []
    for name in sorted(os.listdir(a.dir)):
        if name.endswith(".pem"):
            with open(os.path.join(a.dir, name), "rb") as f:
                try:
                    certs.append((name, x509.load_pem_x509_certificate(f.read())))
                except ValueError:
                    pass
    with open(os.path.join(a.dir, a.issuer + ".pem"), "rb") as f:
        issuer = x509.load_pem_x509_certificate(f.read())
    asked = [n for n, c in certs if c.serial_number == req.serial_number and c.issuer == issuer.subject]
    other = [n for n, c in certs if c.serial_number != req.serial_number and c.issuer == issuer.subject]
    with tempfile.TemporaryDirectory() as t:
        two = os.path.join(t, "two.der")
        resp = os.path.join(t, "resp.der")
        subprocess.run(["openssl", "ocsp", "-issuer", a.issuer + ".pem", "-cert", asked[0], "-cert", other[0],
                        "-no_nonce", "-reqout", two], cwd=a.dir, check=True, capture_output=True)
        subprocess.run(["openssl", "ocsp", "-index", "index.txt", "-rsigner", a.signer + ".pem", "-rkey",
                        a.signer + ".key", "-CA", a.issuer + ".pem", "-reqin", two, "-respout", resp, "-nmin", "10"],
                       cwd=a.dir, check=True, capture_output=True)
        with open(resp, "rb") as f:
            data = bytearray(f.read())
    # GeneralizedTimes in order: producedAt, then thisUpdate and nextUpdate of
    # each answer. The second answer's thisUpdate loses a digit to a letter.
    times = [i for i in range(len(data) - 17) if data[i] == 0x18 and data[i + 1] == 0x0F]
    data[times[3] + 4] = ord("X")
    # OCSPResponse > [0] > ResponseBytes > OCTET STRING > BasicOCSPResponse.
    at = tlv(data, 0)[0]
    at = tlv(data, at)[1]              # past responseStatus: at [0]
    at = tlv(data, at)[0]              # ResponseBytes
    at = tlv(data, at)[0]              # responseType
    at = tlv(data, at)[1]              # the OCTET STRING
    at = tlv(data, at)[0]              # BasicOCSPResponse
    basic = tlv(data, at)[0]
    tbs_end = tlv(data, basic)[1]
    tbs = bytes(data[basic:tbs_end])
    alg_end = tlv(data, tbs_end)[1]
    sig_start, sig_end = tlv(data, alg_end)
    sha = hashes.SHA256() if b"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b" in data[tbs_end:alg_end] else hashes.SHA1()
    with open(os.path.join(a.dir, a.signer + ".key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    signature = key.sign(tbs, padding.PKCS1v15(), sha)
    assert len(signature) == sig_end - sig_start - 1
    data[sig_start + 1:sig_end] = signature
    return bytes(data)


def shifted_answer(a, body):
    """An answer from the index with thisUpdate/nextUpdate chosen by the mode."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.x509 import ocsp

    req = ocsp.load_der_ocsp_request(body)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    if a.mode == "stale":
        this_update, next_update = now - datetime.timedelta(days=2), now - datetime.timedelta(days=1)
    elif a.mode == "fresh":
        this_update, next_update = now - datetime.timedelta(minutes=1), now + datetime.timedelta(hours=1)
    else:
        this_update, next_update = now + datetime.timedelta(hours=1), now + datetime.timedelta(hours=2)
    if a.mode == "old-no-next":
        this_update, next_update = now - datetime.timedelta(days=8), None
    elif a.mode == "recent-no-next":
        this_update, next_update = now - datetime.timedelta(days=6), None
    status, revoked_at = ocsp.OCSPCertStatus.UNKNOWN, None
    with open(os.path.join(a.dir, "index.txt")) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 4 and int(cols[3], 16) == req.serial_number:
                if cols[0] == "V":
                    status = ocsp.OCSPCertStatus.GOOD
                elif cols[0] == "R":
                    status = ocsp.OCSPCertStatus.REVOKED
                    revoked_at = datetime.datetime.strptime(cols[2].split(",")[0], "%y%m%d%H%M%SZ").replace(
                        tzinfo=datetime.timezone.utc)
    with open(os.path.join(a.dir, a.signer + ".pem"), "rb") as f:
        signer = x509.load_pem_x509_certificate(f.read())
    with open(os.path.join(a.dir, a.signer + ".key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    with open(os.path.join(a.dir, a.issuer + ".pem"), "rb") as f:
        issuer = x509.load_pem_x509_certificate(f.read())
    # The certificate asked about, among the PEM files of --dir (the builder
    # of older pyca versions wants the certificate itself).
    subject = None
    for name in sorted(os.listdir(a.dir)):
        if not name.endswith(".pem"):
            continue
        with open(os.path.join(a.dir, name), "rb") as f:
            try:
                c = x509.load_pem_x509_certificate(f.read())
            except ValueError:
                continue
        if c.serial_number == req.serial_number and c.issuer == issuer.subject:
            subject = c
            break
    if subject is None:
        return bytes([0x30, 0x03, 0x0A, 0x01, 0x06])  # unauthorized
    b = ocsp.OCSPResponseBuilder().add_response(
        subject, issuer, req.hash_algorithm, status, this_update, next_update, revoked_at, None)
    b = b.responder_id(ocsp.OCSPResponderEncoding.HASH if a.key_id else ocsp.OCSPResponderEncoding.NAME, signer)
    if not a.no_certs:
        b = b.certificates([signer])
    for ext in req.extensions:
        if ext.oid == x509.oid.OCSPExtensionOID.NONCE:
            b = b.add_extension(ext.value, critical=False)
    return b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)


def trickle_one_record(ctx, conn):
    """The handshake and the request through memory BIOs, then one record
    holding the whole answer, sent a byte at a time."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing, server_side=True)

    def pump(step):
        while True:
            try:
                result = step()
                conn.sendall(outgoing.read())
                return result
            except ssl.SSLWantReadError:
                conn.sendall(outgoing.read())
                data = conn.recv(65536)
                if not data:
                    raise OSError("closed")
                incoming.write(data)

    try:
        pump(tls.do_handshake)
        request = b""
        while b"\r\n\r\n" not in request:
            request += pump(lambda: tls.read(65536))
        body = bytes(4000)
        tls.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\nContent-Length: %d\r\n\r\n"
                  % len(body) + body)
        record = outgoing.read()
        for i in range(len(record)):
            time.sleep(0.05)
            conn.sendall(record[i:i + 1])
    except OSError:
        pass  # the client gave up, as it should
    finally:
        conn.close()


def serve_trickled_records(a):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.tls[0], a.tls[1])
    listener = socket.create_server(("127.0.0.1", 0))
    with open(a.port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(a.port_file + ".tmp", a.port_file)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=trickle_one_record, args=(ctx, conn), daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True, help="holds index.txt, ca.pem, ca.key")
    p.add_argument("--port-file", required=True)
    p.add_argument("--mode", default="normal")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--count-file", help="the number of requests answered is written here")
    p.add_argument("--signer", default="ca")
    p.add_argument("--issuer", default="ca")
    p.add_argument("--no-certs", action="store_true")
    p.add_argument("--key-id", action="store_true")
    p.add_argument("--rsigopt", action="append", help="an openssl ocsp -rsigopt for the answer's signature")
    a = p.parse_args()
    if a.mode == "trickle-record":
        return serve_trickled_records(a)
    count = [0]
    first_answer = []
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
            if a.mode == "trylater":
                answer = bytes([0x30, 0x03, 0x0A, 0x01, 0x03])
            elif a.mode == "second-malformed":
                answer = second_malformed_answer(a, body)
            elif a.mode in ("stale", "future", "fresh", "old-no-next", "recent-no-next"):
                answer = shifted_answer(a, body)
            elif a.mode in ("normal", "replay", "trickle"):
                with lock:
                    if a.mode == "replay" and first_answer:
                        answer = first_answer[0]
                if not answer:
                    answer = openssl_answer(a, body)
                    with lock:
                        if not first_answer:
                            first_answer.append(answer)
            self.send_response(200)
            self.send_header("Content-type", "application/ocsp-response")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            if a.mode == "trickle":
                self.wfile.flush()
                try:
                    for i in range(len(answer)):
                        time.sleep(0.2)
                        self.wfile.write(answer[i:i + 1])
                        self.wfile.flush()
                except OSError:
                    pass  # the client gave up, as it should
                return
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
