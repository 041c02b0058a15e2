"""Serves this folder on 127.0.0.1 at a free port and prints "port N".

A POST answers with a page that shows the posted body, so a test can read on
any board what a form carried.
"""
import html
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        page = ("<html><head><title>posted</title></head><body><pre id='body'>%s</pre>"
                "<pre id='type'>%s</pre></body></html>"
                % (html.escape(body), html.escape(self.headers.get("Content-Type") or "")))
        data = page.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


os.chdir(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
