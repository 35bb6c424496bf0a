#!/usr/bin/env python3
"""Loopback HTTPS server for the network tests.

Listens on 127.0.0.1 with a certificate that it makes with openssl at start
(valid for 127.0.0.1 and localhost; the certificate is its own trust anchor,
so a test trusts exactly this server by handing cert.pem to the client).

  https_server.py --dir DIR [--script FILE] [--root DIR]

DIR receives cert.pem and key.pem (kept when present), "port" (written once
the socket listens) and "requests.log" (one JSON object per request:
method, path with query, headers). The script (JSON, read again for every
request so a test may change it between requests) plays answers per path:

  {"routes": {"/a/b?x=1": ANSWER, "/c": [ANSWER, ANSWER, ...]},
   "default": ANSWER}

A path with its query is looked up first, then without it. A list of
answers is played in turn, its last answer repeating. Without a route the
default answer is played; without one a file under --root (the path without
query, never leaving the root) is served, else 404.

ANSWER keys (all optional):
  status        HTTP status (200; 302 with "redirect")
  headers       {name: value}
  body          text (UTF-8)          body_file  a file's bytes
  size          a body of this many bytes of "fill" (default "x")
  chunks        a list of texts or byte counts, sent with chunked encoding
  chunked       true: send the body with chunked encoding
  chunk_delay   seconds between chunks
  delay         seconds to wait before answering
  redirect      Location of a redirect
  content_length  the Content-Length to announce instead of the real one
  drop          true: close the connection without an answer
"""

import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

LOG_LOCK = threading.Lock()
COUNTS = {}


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if os.path.exists(cert) and os.path.exists(key):
        return cert, key
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-addext", "basicConstraints=critical,CA:TRUE"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def load_script(path):
    if not path:
        return {}
    try:
        with open(path, "rb") as handle:
            return json.loads(handle.read().decode("utf-8"))
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.close_connection = True
        with LOG_LOCK:
            entry = {"method": "GET", "path": self.path, "headers": {k: v for k, v in self.headers.items()}}
            with open(os.path.join(self.server.folder, "requests.log"), "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            answer = self.pick_answer()
        if answer is None:
            self.serve_static()
        else:
            self.play(answer)

    def pick_answer(self):
        script = load_script(self.server.script)
        routes = script.get("routes", {})
        bare = self.path.split("?", 1)[0]
        for key in (self.path, bare):
            if key in routes:
                answer = routes[key]
                if isinstance(answer, list):
                    n = COUNTS.get(key, 0)
                    COUNTS[key] = n + 1
                    return answer[min(n, len(answer) - 1)] if answer else {}
                return answer
        return script.get("default")

    def serve_static(self):
        root = self.server.root
        if root:
            bare = self.path.split("?", 1)[0]
            target = os.path.realpath(os.path.join(root, bare.lstrip("/")))
            if target.startswith(os.path.realpath(root) + os.sep) and os.path.isfile(target):
                with open(target, "rb") as handle:
                    self.play({"status": 200, "body_bytes": handle.read()})
                return
        self.play({"status": 404, "body": "not found"})

    def play(self, answer):
        time.sleep(float(answer.get("delay", 0)))
        if answer.get("drop"):
            self.request.close()
            return
        status = int(answer.get("status", 302 if "redirect" in answer else 200))
        body = b""
        if "body_bytes" in answer:
            body = answer["body_bytes"]
        elif "body" in answer:
            body = answer["body"].encode("utf-8")
        elif "body_file" in answer:
            with open(answer["body_file"], "rb") as handle:
                body = handle.read()
        elif "size" in answer:
            fill = answer.get("fill", "x").encode("utf-8")
            size = int(answer["size"])
            body = (fill * (size // len(fill) + 1))[:size]
        chunks = None
        if "chunks" in answer:
            chunks = []
            for item in answer["chunks"]:
                chunks.append(b"x" * item if isinstance(item, int) else item.encode("utf-8"))
        elif answer.get("chunked"):
            chunks = [body[i:i + 65536] for i in range(0, len(body), 65536)]
        self.send_response(status)
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        if "redirect" in answer:
            self.send_header("Location", answer["redirect"])
        self.send_header("Connection", "close")
        try:
            if chunks is not None:
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for chunk in chunks:
                    if chunk:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                        self.wfile.flush()
                    time.sleep(float(answer.get("chunk_delay", 0)))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.send_header("Content-Length", str(answer.get("content_length", len(body))))
                self.end_headers()
                self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client refused the answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and aborted transfers are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--script")
    parser.add_argument("--root")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    cert, key = make_certificate(args.dir)

    server = Server(("127.0.0.1", 0), Handler)
    server.folder = args.dir
    server.script = args.script
    server.root = args.root
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(cert, key)

    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w", encoding="ascii") as handle:
        handle.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
