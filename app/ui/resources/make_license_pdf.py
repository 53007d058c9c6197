#!/usr/bin/python3
# Writes license_en.pdf, the user agreement that the About box opens: one
# A4 page of Helvetica text, a plain PDF 1.4 file with a correct
# cross-reference table. Run from anywhere; the output is checked in.
#   /usr/bin/python3 app/ui/resources/make_license_pdf.py
import os

HERE = os.path.dirname(os.path.abspath(__file__))

TITLE = "Glinmere End-User License Agreement"
PARAGRAPHS = [
    "This agreement is between you and the makers of Glinmere, an editor for "
    "high-dynamic-range photographs. By installing or using Glinmere you accept it.",
    "1. Licence. You may install and use Glinmere on any number of computers that you "
    "own or control, for private and commercial work.",
    "2. Your images. Glinmere reads and writes your files on your computer only. The "
    "images you make with it belong to you.",
    "3. Restrictions. You may not sell Glinmere itself, nor remove this agreement or the "
    "notices of its makers from the copies you pass on.",
    "4. Updates. Glinmere may look for a newer version once a week. The check sends no "
    "image data and can be turned off in the settings.",
    "5. No warranty. Glinmere is provided as is, without warranty of any kind. Keep copies "
    "of files you cannot afford to lose.",
    "6. Limitation of liability. The makers are not liable for damage arising from the use "
    "of Glinmere, to the extent the law allows.",
    "7. Termination. This agreement ends when you stop using Glinmere and delete every copy.",
]


def wrap(text, width=88):
    lines, line = [], ""
    for word in text.split():
        if len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    if line:
        lines.append(line)
    return lines


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def content_stream():
    ops = ["BT", "/F2 16 Tf", "72 770 Td", f"({escape(TITLE)}) Tj", "/F1 10.5 Tf", "14 TL", "0 -30 Td"]
    for paragraph in PARAGRAPHS:
        for line in wrap(paragraph):
            ops.append(f"({escape(line)}) Tj T*")
        ops.append("T*")
    ops.append("ET")
    return "\n".join(ops).encode("latin-1")


def main():
    stream = content_stream()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length " + str(len(stream)).encode() + b" >>\nstream\n" + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Title (" + escape(TITLE).encode("latin-1") + b") >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode()
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info {len(objects)} 0 R >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    with open(os.path.join(HERE, "license_en.pdf"), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
