"""A small web server for the download tests, on 127.0.0.1 only.

Prints its port on the first line of standard output, then serves until
standard input closes (the test ends) or --lifetime seconds pass.

  /files/.../NAME    the file NAME of --root, whole
  /missing           404
  /redirect/N        302 to /redirect/N-1; /redirect/0 to /files/a.pdf
  /to?LOCATION       302 to LOCATION
  /stall             announces 100 bytes, sends 10, then sends nothing
  /short             announces 1000 bytes, sends 100, closes the connection
  /slow              20 pieces of 100 bytes, 50 ms apart
  /trickle           announces 1000000 bytes, sends one every 200 ms
  /big?N             N bytes, announced
  /unannounced?N     N bytes without a length, then closes the connection
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def head(self, status, length, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/pdf")
        self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def redirect(self, location):
        self.head(302, 0, [("Location", location)])

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/files/"):
            name = os.path.basename(path)
            try:
                with open(os.path.join(self.root, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.head(404, 0)
                return
            self.head(200, len(body))
            self.wfile.write(body)
        elif path.startswith("/redirect/"):
            n = int(path.rsplit("/", 1)[1])
            self.redirect("/redirect/%d" % (n - 1) if n > 0 else "/files/a.pdf")
        elif path == "/to":
            self.redirect(urllib.parse.unquote(url.query))
        elif path == "/stall":
            self.head(200, 100)
            self.wfile.write(b"%PDF-1.4\n\n")
            self.wfile.flush()
            time.sleep(30)
        elif path == "/short":
            self.head(200, 1000)
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/slow":
            self.head(200, 2000)
            for _ in range(20):
                self.wfile.write(b"y" * 100)
                self.wfile.flush()
                time.sleep(0.05)
        elif path == "/trickle":
            self.head(200, 1000000)
            try:
                for _ in range(1000000):
                    self.wfile.write(b"z")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
        elif path in ("/big", "/unannounced"):
            size = int(url.query)
            if path == "/big":
                self.head(200, size)
            else:
                self.send_response(200)
                self.send_header("Content-Type", "application/pdf")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
            piece = b"b" * 65536
            try:
                while size > 0:
                    self.wfile.write(piece[:size])
                    size -= len(piece)
            except OSError:
                pass
        else:
            self.head(404, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()

    Handler.root = args.root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)

    # Stops when the test closes its end of the pipe or dies, or at the latest after the lifetime.
    watcher = threading.Thread(target=sys.stdin.read, daemon=True)
    watcher.start()
    watcher.join(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
