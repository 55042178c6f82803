"""The personalised mails as a Python mail-merge tool builds them, for the send benchmarks.

"loop PORT FOLDER" sends one mail per row of FOLDER/Liste.csv, one connection each; "file FOLDER
OUT" writes the first row's mail for smtp-source (LF line ends: smtp-source appends CR LF to every
line). The text is FOLDER/text.txt. "mailing FOLDER ROWS" writes that text (2 KB) and a list of
ROWS rows into FOLDER.
"""
import smtplib, sys
from email.message import EmailMessage

FORMS = {"w": "Sehr geehrte Frau %s,", "m": "Sehr geehrter Herr %s,"}

def mails(folder):
    text = open(folder + "/text.txt", encoding="utf-8").read().replace("\r\n", "\n")
    for row in open(folder + "/Liste.csv", encoding="utf-8"):
        name, first, address, typ = row.rstrip("\r\n").split(";")
        salutation = FORMS.get(typ, "Sehr geehrte Damen und Herren,")
        if "%s" in salutation:
            salutation %= name
        msg = EmailMessage()
        msg["From"] = "Max Absender <absender@example.org>"
        msg["To"] = address
        msg["Reply-To"] = "antwort@example.org"
        msg["Subject"] = "Rundbrief"
        msg.set_content(salutation + "\n\n" + text)
        yield msg

def write_mailing(folder, rows):
    line = "Wir laden Sie herzlich zu unserem Sommerfest am Rhein ein; für Getränke ist gesorgt.\r\n"
    text = (line * (2048 // len(line.encode()) + 1)).encode()[:2048]
    open(folder + "/text.txt", "wb").write(text)
    with open(folder + "/Liste.csv", "wb") as f:
        for i in range(rows):
            f.write(("Name%d;Vorname%d;empfaenger%d@example.org;%s\r\n"
                     % (i, i, i, "wmx"[i % 3])).encode())

if sys.argv[1] == "mailing":
    write_mailing(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "loop":
    port, folder = int(sys.argv[2]), sys.argv[3]
    for msg in mails(folder):
        with smtplib.SMTP("127.0.0.1", port) as smtp:
            smtp.send_message(msg)
else:
    folder, out = sys.argv[2], sys.argv[3]
    open(out, "wb").write(next(mails(folder)).as_bytes())
