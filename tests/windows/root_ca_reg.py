#!/usr/bin/env python3
"""root_ca_reg.py CA.pem OUT.reg: a registry file that puts the CA into the machine's root
store as Windows' crypt32 keeps it (a serialized certificate under its SHA-1), so that
Schannel in a Wine prefix trusts the development service."""
import hashlib
import ssl
import sys

with open(sys.argv[1]) as f:
    der = ssl.PEM_cert_to_DER_cert(f.read())
thumb = hashlib.sha1(der).hexdigest().upper()
# One property: CERT_CERT_PROP_ID (32), encoding 1, length, then the certificate.
blob = (32).to_bytes(4, "little") + (1).to_bytes(4, "little") + len(der).to_bytes(4, "little") + der
key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + thumb
text = "Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n\"Blob\"=hex:%s\r\n" % (
    key, ",".join("%02x" % b for b in blob))
with open(sys.argv[2], "w", encoding="utf-16") as f:
    f.write(text)
