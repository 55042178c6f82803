"""Parses one received message with Python's email package and prints a JSON summary.

Usage: check_mail.py FILE   (or the message on stdin when FILE is "-")

The summary holds what a mail program would show, so that C++ tests can compare it with what
they sent: every header decoded, the body text (the first text part that is not an
attachment; line ends given as LF), every attachment's file name, content type, size,
sha256 of the decoded bytes and the name parameter of its Content-Type, the parser's
defects, the defects of every header line of the message and its parts ("Name: DefectClass:
text"), and the longest raw line.
"""

import email
import hashlib
import json
import sys
from email import policy


def text_of(part):
    return part.get_content().replace("\r\n", "\n")


def header_defects(part):
    return ["%s: %s: %s" % (name, type(d).__name__, d)
            for name, value in part.items() for d in getattr(value, "defects", ())]


def summarise(raw):
    msg = email.message_from_bytes(raw, policy=policy.default)
    body = None
    attachments = []
    texts = []
    defects = [type(d).__name__ for d in msg.defects]
    field_defects = []
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects if part is not msg]
        field_defects += header_defects(part)
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment" or part.get_filename():
            data = part.get_payload(decode=True) or b""
            attachments.append({
                "filename": part.get_filename(),
                "name": part.get_param("name", "") or "",
                "content_type": part.get_content_type(),
                "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
                "size": len(data),
                "sha256": hashlib.sha256(data).hexdigest(),
            })
        elif part.get_content_maintype() == "text":
            text = text_of(part)
            texts.append(text)
            if body is None:
                body = text
    return {
        "headers": [[name, str(value)] for name, value in msg.items()],
        "content_type": msg.get_content_type(),
        "body": body if body is not None else "",
        "texts": texts,
        "attachments": attachments,
        "defects": defects,
        "header_defects": field_defects,
        "max_line": max((len(line) for line in raw.split(b"\r\n")), default=0),
    }


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "-"
    raw = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
    json.dump(summarise(raw), sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
