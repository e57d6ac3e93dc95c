#!/usr/bin/python3
"""A scriptable FTP or FTPS server on loopback for the FTP client's tests (pyftpdlib).

Listens on 127.0.0.1 at a port the system picks and prints "port <n>" on standard output once it accepts
connections; passive data ports are picked by the system too. It ends on SIGTERM, or when its standard input
closes (unless --gate uses standard input). Faults are switched on by options:

  --refuse-rename-onto-existing   RNTO onto a name that exists fails with 550 (as many servers do)
  --fail-rename-from SUFFIX       RNTO fails with 550 when the RNFR source ends with SUFFIX (repeatable)
  --read-only FOLDER              the login may list and read FOLDER but not write it (repeatable)
  --gate COMMAND                  on COMMAND, print "gate" and wait for a line on standard input first
  --drop-after-upload             once an upload's data has arrived, reset the control connection instead of
                                  answering 226 (a connection that drops at the end of a transfer)

With --tls the control connection must switch to TLS. (This pyftpdlib's TLS data connections break off curl's
handshake, so the tests use it for the login-time TLS failures and vsftpd for FTPS transfers.)
"""
import argparse
import logging
import os
import signal
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--refuse-rename-onto-existing", action="store_true")
    parser.add_argument("--fail-rename-from", action="append", default=[])
    parser.add_argument("--read-only", action="append", default=[])
    parser.add_argument("--gate")
    parser.add_argument("--drop-after-upload", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    root = os.path.realpath(args.root)
    authorizer.add_user(args.user, args.password, root, perm="elradfmwMT")
    for folder in args.read_only:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        authorizer.override_perm(args.user, os.path.join(root, folder), perm="elr", recursive=True)

    base = TLS_FTPHandler if args.tls else FTPHandler
    gate_lock = threading.Lock()

    class Handler(base):
        def ftp_RNTO(self, path):
            source = getattr(self, "_rnfr", None) or ""
            if args.refuse_rename_onto_existing and os.path.exists(path):
                self._rnfr = None
                self.respond("550 Won't rename onto an existing file.")
                return
            if any(source.endswith(suffix) for suffix in args.fail_rename_from):
                self._rnfr = None
                self.respond("550 Rename refused.")
                return
            return super().ftp_RNTO(path)

        def ftp_STOR(self, file, mode="w"):
            self._storing = True
            return super().ftp_STOR(file, mode)

        def respond(self, resp, logfun=logging.debug):
            if args.drop_after_upload and getattr(self, "_storing", False) and resp.startswith("226"):
                self.socket.shutdown(socket.SHUT_RDWR)
                self.close()
                return
            return super().respond(resp, logfun)

        def pre_process_command(self, line, cmd, arg):
            if args.gate and cmd == args.gate.upper():
                with gate_lock:
                    print("gate", flush=True)
                    sys.stdin.readline()
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "scripted test server ready."
    if args.tls:
        Handler.certfile, Handler.keyfile = args.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = True

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.address[1], flush=True)

    def stop_when_stdin_closes():
        if args.gate:
            return  # standard input carries the gate's lines; SIGTERM stops the server
        sys.stdin.read()
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
