"""Parses a header block (bytes on stdin) with the email package's default policy and prints
one line per header: name, a tab, and the decoded value. Address headers print each address
as display name, "|", address, joined by " ; ". Defects are printed as lines "DEFECT<tab>...".
Output is UTF-8."""
import email
import sys
from email import policy

data = sys.stdin.buffer.read()
message = email.message_from_bytes(data + b"\r\n", policy=policy.default)
lines = []
for defect in message.defects:
    lines.append("DEFECT\t" + type(defect).__name__)
for name, value in message.items():
    for defect in getattr(value, "defects", ()):
        lines.append("DEFECT\t" + name + ": " + type(defect).__name__)
    if hasattr(value, "addresses"):
        text = " ; ".join(a.display_name + "|" + a.addr_spec for a in value.addresses)
    else:
        text = str(value)
    lines.append(name + "\t" + text)
sys.stdout.buffer.write("\n".join(lines).encode("utf-8", "surrogateescape"))
