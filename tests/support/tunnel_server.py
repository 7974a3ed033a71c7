#!/usr/bin/env python3
"""A local tunnel server standing for the service's: the real engine serving VLESS over
REALITY (with the Vision flow), keys made afresh for each run, every request it carries
written to its access log.

    tunnel_server.py --xray PATH --dir DIR [--listen 127.0.0.1] [--service-state STATE]

It makes the keys with the engine itself (`xray x25519`, `xray uuid`), a short id, and a
small TLS 1.3 site of its own on the same address for REALITY to mirror; writes DIR/
server.json (the engine's configuration), DIR/tunnel.json (what a client needs: address,
port, id, flow, server name, public key, short id) and, with --service-state, the same
tunnel.json into the development service's state folder, where it issues configurations
whose outbound reaches this server. Once the server answers it prints "ready PORT" and
writes DIR/ready; it runs until SIGTERM or SIGINT (or its engine ends), then ends the
engine. The access log is DIR/access.log, the engine's own log DIR/error.log.
"""

import argparse
import json
import os
import secrets
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time


def free_port(host):
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def engine_says(xray, *args):
    out = subprocess.run([xray, *args], check=True, capture_output=True, text=True,
                         timeout=30).stdout
    return out


def x25519(xray):
    private = public = None
    for line in engine_says(xray, "x25519").splitlines():
        name, _, value = line.partition(":")
        name = name.strip().lower()
        if name in ("privatekey", "private key"):
            private = value.strip()
        elif "publickey" in name.replace(" ", ""):
            public = value.strip()
    if not private or not public:
        sys.exit("tunnel_server: xray x25519 printed no key pair")
    return private, public


def write_json(path, value):
    part = path + ".part"
    with open(part, "w") as f:
        json.dump(value, f, indent=2)
    os.replace(part, path)


class Decoy:
    """The TLS 1.3 site whose handshake REALITY mirrors to anyone without the key."""

    def __init__(self, host, workdir):
        cert, key = os.path.join(workdir, "decoy.pem"), os.path.join(workdir, "decoy.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.minimum_version = ssl.TLSVersion.TLSv1_3
        self.context.load_cert_chain(cert, key)
        self.sock = socket.create_server((host, 0))
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        try:
            conn.settimeout(10)
            with self.context.wrap_socket(conn, server_side=True) as tls:
                tls.recv(4096)
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
        except (OSError, ssl.SSLError):
            conn.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--xray", required=True)
    p.add_argument("--dir", required=True)
    p.add_argument("--listen", default="127.0.0.1")
    p.add_argument("--service-state")
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    workdir = os.path.abspath(a.dir)

    private, public = x25519(a.xray)
    user = engine_says(a.xray, "uuid").strip()
    short_id = secrets.token_hex(8)
    decoy = Decoy(a.listen, workdir)
    port = free_port(a.listen)
    server = {
        "log": {"loglevel": "warning", "access": os.path.join(workdir, "access.log"),
                "error": os.path.join(workdir, "error.log")},
        "inbounds": [{
            "tag": "tunnel-in", "listen": a.listen, "port": port, "protocol": "vless",
            "settings": {"clients": [{"id": user, "flow": "xtls-rprx-vision",
                                      "email": "user@tunnel"}],
                         "decryption": "none"},
            "streamSettings": {"network": "tcp", "security": "reality", "realitySettings": {
                "dest": "%s:%d" % (a.listen, decoy.port), "serverNames": ["localhost"],
                "privateKey": private, "shortIds": [short_id]}}}],
        "outbounds": [{"protocol": "freedom", "tag": "out"}],
    }
    write_json(os.path.join(workdir, "server.json"), server)
    tunnel = {"address": a.listen, "port": port, "id": user, "flow": "xtls-rprx-vision",
              "serverName": "localhost", "publicKey": public, "shortId": short_id,
              "fingerprint": "chrome"}

    engine = subprocess.Popen([a.xray, "run", "-c", os.path.join(workdir, "server.json")],
                              stdout=open(os.path.join(workdir, "engine.out"), "wb"),
                              stderr=subprocess.STDOUT)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    deadline = time.monotonic() + 20
    while True:
        if engine.poll() is not None:
            sys.exit("tunnel_server: the engine ended at its start (see %s/engine.out)" % workdir)
        try:
            socket.create_connection((a.listen, port), timeout=0.5).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                engine.kill()
                sys.exit("tunnel_server: the engine never opened port %d" % port)
            time.sleep(0.05)
    write_json(os.path.join(workdir, "tunnel.json"), tunnel)
    if a.service_state:
        os.makedirs(a.service_state, exist_ok=True)
        write_json(os.path.join(a.service_state, "tunnel.json"), tunnel)
    with open(os.path.join(workdir, "ready"), "w") as f:
        f.write("%d\n" % port)
    print("ready %d" % port, flush=True)

    while not stop.is_set() and engine.poll() is None:
        stop.wait(0.2)
    if engine.poll() is None:
        engine.terminate()
        try:
            engine.wait(5)
        except subprocess.TimeoutExpired:
            engine.kill()
    decoy.sock.close()


if __name__ == "__main__":
    main()
