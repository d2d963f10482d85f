#!/usr/bin/env python3
"""python's http.server, answering conditional GETs: serves DIR on
127.0.0.1:PORT; with "etag" it sends an ETag (mtime and size) with every file
and answers 304 when If-None-Match names it, and in both modes the server's
own If-Modified-Since handling answers 304 for a file not changed since.
Each request is logged with its validators and the status sent:
  "GET /inter.crl HTTP/1.0" 304 ims=<value or None> inm=<value or None>

Usage: conditional_http.py PORT DIR etag|dates
"""
import functools
import http.server
import os
import sys

port, root, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.SimpleHTTPRequestHandler):
    _etag = None

    def etag(self, path):
        st = os.stat(path)
        return '"%x-%x"' % (st.st_mtime_ns, st.st_size)

    def send_head(self):
        path = self.translate_path(self.path)
        if mode == "etag" and os.path.isfile(path):
            tag = self.etag(path)
            if self.headers.get("If-None-Match", "").strip() == tag:
                self.send_response(304)
                self.send_header("ETag", tag)
                self.end_headers()
                return None
            self._etag = tag
        return super().send_head()

    def end_headers(self):
        if self._etag is not None:
            self.send_header("ETag", self._etag)
            self._etag = None
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.log_message('"%s" %s ims=%s inm=%s', self.requestline, getattr(code, "value", code),
                         self.headers.get("If-Modified-Since"), self.headers.get("If-None-Match"))


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=root))
sys.stderr.reconfigure(line_buffering=True)
server.serve_forever()
