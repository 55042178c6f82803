"""Throw-away certificates for the TLS tests, made with the openssl command line tool.

Usage: make_tls_certs.py OUTDIR

Writes into OUTDIR (each NAME.pem with its key NAME.key):
  ca          a test CA
  server      for localhost and 127.0.0.1, issued by ca
  otherhost   for other.example only, issued by ca
  selfsigned  for localhost and 127.0.0.1, signed by itself
  otherca     a second CA that issued none of the above
Keys are P-256, so making them takes milliseconds. Every openssl run has a time limit.
"""

import os
import subprocess
import sys

TIME_LIMIT_SECONDS = 30
VALID_DAYS = "2"
LOCAL_NAMES = "subjectAltName=DNS:localhost,IP:127.0.0.1"
NEW_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, timeout=TIME_LIMIT_SECONDS,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(out, name):
    openssl("req", "-x509", *NEW_KEY, "-keyout", f"{out}/{name}.key", "-out", f"{out}/{name}.pem",
            "-days", VALID_DAYS, "-subj", f"/CN=Serienmail {name}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def make_issued(out, name, issuer, alt_names):
    extensions = f"{out}/{name}.ext"
    with open(extensions, "w") as f:
        f.write(f"{alt_names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("req", *NEW_KEY, "-keyout", f"{out}/{name}.key", "-out", f"{out}/{name}.csr",
            "-subj", f"/CN={name}")
    openssl("x509", "-req", "-in", f"{out}/{name}.csr", "-CA", f"{out}/{issuer}.pem",
            "-CAkey", f"{out}/{issuer}.key", "-CAcreateserial", "-days", VALID_DAYS,
            "-extfile", extensions, "-out", f"{out}/{name}.pem")


def make_self_signed(out, name):
    openssl("req", "-x509", *NEW_KEY, "-keyout", f"{out}/{name}.key", "-out", f"{out}/{name}.pem",
            "-days", VALID_DAYS, "-subj", "/CN=localhost", "-addext", LOCAL_NAMES)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    make_ca(out, "ca")
    make_ca(out, "otherca")
    make_issued(out, "server", "ca", LOCAL_NAMES)
    make_issued(out, "otherhost", "ca", "subjectAltName=DNS:other.example")
    make_self_signed(out, "selfsigned")
    print("ok", flush=True)


if __name__ == "__main__":
    main()
