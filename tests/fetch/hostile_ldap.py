#!/usr/bin/env python3
"""A misbehaving LDAP server for the tests, on 127.0.0.1 at the given port.
It answers an anonymous bind and then a search with what --mode says:

  entries N SIZE  N search entries (a base search should give one), each with
                  one certificateRevocationList;binary value of SIZE bytes,
                  then the search's end
  slow-bind MS    waits MS milliseconds before answering the bind, then
                  answers the search with one small entry
"""
import socket
import sys
import threading
import time


def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, body):
    return bytes([tag]) + length(len(body)) + body


def message(msg_id, op):
    return tlv(0x30, tlv(0x02, msg_id.to_bytes(4, "big").lstrip(b"\0") or b"\0") + op)


def result(tag):
    return tlv(tag, tlv(0x0A, b"\0") + tlv(0x04, b"") + tlv(0x04, b""))


def entry(i, size):
    value = bytes([0x30]) + bytes(size - 1) if size > 0 else b""
    attr = tlv(0x30, tlv(0x04, b"certificateRevocationList;binary") + tlv(0x31, tlv(0x04, value)))
    return tlv(0x64, tlv(0x04, ("cn=e%d,o=test" % i).encode()) + tlv(0x30, attr))


def read_message(conn):
    head = b""
    while len(head) < 2:
        c = conn.recv(2 - len(head))
        if not c:
            return None
        head += c
    n = head[1]
    if n & 0x80:
        k = n & 0x7F
        extra = b""
        while len(extra) < k:
            c = conn.recv(k - len(extra))
            if not c:
                return None
            extra += c
        n = int.from_bytes(extra, "big")
    body = b""
    while len(body) < n:
        c = conn.recv(n - len(body))
        if not c:
            return None
        body += c
    # messageID INTEGER, then the operation
    id_len = body[1]
    msg_id = int.from_bytes(body[2:2 + id_len], "big")
    return msg_id, body[2 + id_len]


def serve(conn, mode, args):
    try:
        while True:
            m = read_message(conn)
            if m is None:
                return
            msg_id, op = m
            if op == 0x60:  # bind
                if mode == "slow-bind":
                    time.sleep(int(args[0]) / 1000.0)
                conn.sendall(message(msg_id, result(0x61)))
            elif op == 0x63:  # search
                if mode == "entries":
                    count, size = int(args[0]), int(args[1])
                    for i in range(count):
                        conn.sendall(message(msg_id, entry(i, size)))
                else:
                    conn.sendall(message(msg_id, entry(0, 64)))
                conn.sendall(message(msg_id, result(0x65)))
            elif op == 0x42:  # unbind
                return
    except OSError:
        pass  # the client gave up, as it should
    finally:
        conn.close()


def main():
    port, mode, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(8)
    while True:
        conn, _ = s.accept()
        threading.Thread(target=serve, args=(conn, mode, args), daemon=True).start()


if __name__ == "__main__":
    main()
