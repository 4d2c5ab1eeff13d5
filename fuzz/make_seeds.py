#!/usr/bin/env python3
"""Writes the small hand-made seeds of the fuzz targets into fuzz/corpus/<target>/ (same bytes each run)."""
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "tavrel", "data", "zkcab.dat"), "rb") as f:
    models = f.read()

# Model list: the shipped list, and the edges of a line-based text.
put("model_list", "shipped", models)
put("model_list", "empty", b"")
put("model_list", "lf_only", b"MODELS\nORB-5\nORB-8")
put("model_list", "no_newline", b"MODELS")
put("model_list", "blank_lines", b"\r\n\r\n\r\n")
put("model_list", "long_line", b"M" * 3000 + b"\r\n")
put("model_list", "nul_and_high", b"MOD\x00ELS\r\n\xff\xfe\r\n")

# Service switch file.
for name, text in [("on", b"1"), ("on_crlf", b"1\r\n"), ("off", b"0\r\n"), ("empty", b""),
                   ("space", b"1 \r\n"), ("second_line", b"\r\n1\r\n"), ("cr_only", b"1\r")]:
    put("switch_file", name, text)

# Scan replies of Ethernet modules: 'R' id / firmware / ip / port / model / host.
put("scan_reply", "reply", b"R00A1B2/1.04/127.0.0.2/1001/XB22/CABINET1")
put("scan_reply", "no_host", b"R00A1B2/1.04/127.0.0.2/1001/XB22/")
put("scan_reply", "four_slashes", b"R00A1B2/1.04/127.0.0.2/1001/XB22")
put("scan_reply", "empty", b"")
put("scan_reply", "one", b"R")
put("scan_reply", "long_host", b"R00A1B2/1.04/127.0.0.2/1001/XB22/" + b"Z" * 120)
put("scan_reply", "slashes", b"//////")

# Datagrams to the Ethernet window during a scan, each a length byte and its bytes.
def datagrams(*ds):
    return b"".join(bytes([len(d)]) + d for d in ds)

tag = b"GT-208 Array"
mine = b"R00A1B2/1.04/127.0.0.2/1001/" + tag + b"/CAB1"
put("udp_receive", "one_module", datagrams(mine))
put("udp_receive", "two_and_other_model", datagrams(mine, b"R00C3D4/1.04/x/1001/GT-210 Array/CAB2",
                                                        b"R00E5F6/1.04/x/1001/" + tag + b"/CAB3"))
put("udp_receive", "long_host", datagrams(b"R00A1B2/1.04/x/1001/" + tag + b"/" + b"H" * 200))
put("udp_receive", "not_a_reply", datagrams(b"", b"R", b"//////", b"garbage"))
put("udp_receive", "full_list", datagrams(*[mine] * 110))

# Answers to a change of address (first byte 0) or host name (1), then to the rescan that follows.
put("udp_exchange", "address_changed", b"\x00" + datagrams(b"A", mine))
put("udp_exchange", "address_refused", b"\x00" + datagrams(b"N"))
put("udp_exchange", "empty_answer", b"\x00" + datagrams(b""))
put("udp_exchange", "name_changed", b"\x01" + datagrams(b"A", b"A", mine, b"garbage"))
put("udp_exchange", "name_answer_then_full_list", b"\x01" + datagrams(b"A", *[mine] * 110))

# ".m22" libraries (first byte 1: zero-padded to the whole file).
def record(length, name=b"Preset", model=5):
    img = bytearray(length + 2)
    img[0], img[1] = length >> 8, length & 0xFF
    if length + 2 > 4:
        img[4] = model
    for i, c in enumerate(name[:40]):
        if 12 + i < len(img):
            img[12 + i] = c
    return bytes(img)

put("m22", "two", b"\x01" + bytes([2]) + record(3568, b"First") + record(3568, b"Second"))
put("m22", "empty_library", b"\x01\x00")
put("m22", "thirteen_short", b"\x01" + bytes([13]) + b"".join(record(60, b"M%d" % i) for i in range(13)))
put("m22", "fourteen", b"\x01\x0e")
put("m22", "overlong_record", b"\x01\x01\xff\xff")
put("m22", "tiny_records", b"\x01\x03" + record(0) + record(1) + record(10))
put("m22", "short_file", b"\x00\x02" + record(100))

# ".x22" setup files: the first byte sizes the file; the rest reuses the decoder's seeds.
sr = os.path.join(root, "setup_record")
for name in sorted(os.listdir(sr)) if os.path.isdir(sr) else []:
    with open(os.path.join(sr, name), "rb") as f:
        rec = f.read()
    put("setup_file", name + "_asis", b"\x00" + rec)
    put("setup_file", name + "_whole", b"\x01" + rec)
    put("setup_file", name + "_old", b"\x03" + rec)
put("setup_file", "zeros", b"\x01")
put("setup_file", "ones", b"\x01" + b"\xff" * 2620)

# Setup records applied into the model: the decoder's seeds as they are.
for name in sorted(os.listdir(sr)) if os.path.isdir(sr) else []:
    with open(os.path.join(sr, name), "rb") as f:
        put("setup_apply", name, f.read())
put("setup_apply", "zeros", b"")
put("setup_apply", "ones", b"\xff" * 2620)
# A record whose measured files are a device and a folder: refused, never read.
if os.path.isfile(os.path.join(sr, "full")):
    with open(os.path.join(sr, "full"), "rb") as f:
        rec = bytearray(f.read())
    for offset, text in ((2373, b"/dev/zero"), (2474, b"/")):  # ImportFile1, ImportFile2
        rec[offset] = len(text)
        rec[offset + 1:offset + 1 + len(text)] = text
    put("setup_apply", "device_measured", bytes(rec))

# Receive transaction: the board's reply to each host byte, as length and bytes.
def chunk(*bs):
    return bytes([len(bs)]) + bytes(bs)

def command_ok(mem=1):
    # start, command, memory, then (memory, length high, length low) and end
    return chunk(0x65) + chunk(0x04) + chunk(mem) + b"\x00\x00" + chunk(0x00) + chunk(0x55)

def receive(image, end=0x55):
    n = len(image)
    out = chunk(0x65) + chunk(0x04) + chunk(0x01) + chunk(n >> 8) + chunk(n & 0xFF)
    for k in range(0, n, 64):
        part = image[k:k + 64]
        out += bytes([len(part)]) + part
    return out + chunk(end) + b"\xff"

def put_receive(name, data):
    # the same board replies reach the host over USB and through the Ethernet module
    put("usb_receive", name, data)
    put("eth_receive", name, data)
    put("serial_receive", name, data)

img = bytearray(100)
img[0], img[1], img[4] = 0, 98, 5
put_receive("short_image", command_ok() + receive(bytes(img)))
img = bytearray(3570)
img[0], img[1], img[4] = 3568 >> 8, 3568 & 0xFF, 5
for i, c in enumerate(b"Preset"):
    img[12 + i] = c
put_receive("full_image", command_ok() + receive(bytes(img)))
put_receive("unknown_model", command_ok() + receive(bytes([0, 10, 0, 0, 100] + [0] * 7)))
put_receive("length_zero", command_ok() + receive(b""))
put_receive("blank", command_ok() + chunk(0x65) + chunk(4) + chunk(1) + chunk(0xFF) + chunk(0xFF)
    + b"\x00" + command_ok(0) + b"\xff")
put_receive("protected", chunk(0x65) + chunk(4) + chunk(0xFF) + b"\xff")
put_receive("bad_start", chunk(0x12) + b"\xff")
put_receive("too_long", command_ok() + chunk(0x65) + chunk(4) + chunk(1) + chunk(0x7F) + chunk(0xFF)
    + b"\xff")
put_receive("drop_mid_data", command_ok() + chunk(0x65) + chunk(4) + chunk(1) + chunk(1) + chunk(0)
    + bytes([64]) + bytes(64) + b"\xff")
put_receive("bad_end", command_ok() + receive(bytes([0, 4, 1, 2, 3, 4]), end=0x11))

# What a module sends on the TCP link, in pieces: a header byte (length in the low six bits; 0x40 the
# read events run, 0x80 then the transaction takes one) and the piece's bytes.
RUN, TAKE = 0x40, 0x80


def piece(data, flags=RUN | TAKE):
    assert len(data) < 64
    return bytes([flags | len(data)]) + data


def numbered(n, start=1):
    return bytes((start + i) & 0xFF for i in range(n))


block = numbered(64)
put("tcp_read", "start", piece(b"\x65"))
put("tcp_read", "header", b"".join(piece(bytes([b])) for b in b"\x65\x04\x01\x0d\xf2"))
put("tcp_read", "empty", b"")
put("tcp_read", "block_apart", piece(block[:40], RUN) + piece(block[40:], RUN | TAKE))
put("tcp_read", "block_together", piece(block[:40], 0) + piece(block[40:], RUN))
big = numbered(240, 7)
put("tcp_read", "beyond_one_event", b"".join(piece(big[i:i + 60], RUN) for i in range(0, 240, 60)))
put("tcp_read", "exact", piece(bytes(63), 0) + piece(bytes(38), RUN | TAKE))
put("tcp_read", "long", b"".join(piece(b"U" * 63, RUN if i % 2 else 0) for i in range(5)))

# Kormund's version text.
for name, text in [("same", "1.9.0.0"), ("newer_crlf", "1.9.0.1\r\n"), ("newer", "2.0.0.0\n"),
                   ("older", "1.8.99.99"), ("three", "1.9.0"), ("five", "1.9.0.0.0"),
                   ("huge", "99999999999.0.0.0"), ("negative", "-1.9.0.0"), ("empty", ""),
                   ("empty_part", "1..0.0"), ("leading_space", " 1.9.0.1")]:
    put("kormund_version", name, text)

# Tavrel's version file: the newest version as one number, then the installer's name.
for name, text in [("same", "5310\r\nTavrelSetup.exe\r\n"), ("newer", "5311\r\nTavrelSetup.exe\r\n"),
                   ("newer_lf", "6000\nTavrelSetup.exe"), ("no_name", "5311\r\n"), ("empty", ""),
                   ("not_number", "abc\r\nx.exe\r\n"), ("too_big", "99999999999\r\nx.exe\r\n"),
                   ("negative", "-5\r\nx.exe\r\n"), ("dotdot", "5311\r\n../evil.exe\r\n"),
                   ("drive", "5311\r\nC:\\x.exe\r\n"), ("plus", "+6000\r\nname with space.exe\r\n")]:
    put("tavrel_version", name, text)

# Measured-response files of the formats the decoder's seeds leave out (first byte: the format).
def rows(fcol, mcol, pcol, data):
    out = []
    for f, m, ph in data:
        line = f.rjust(fcol) + " " + m.rjust(mcol) + " " + ph.rjust(pcol)
        out.append(line)
    return "\r\n".join(out) + "\r\n"

pts = [("40", "90", "10"), ("80", "96", "-20"), ("20000", "85.5", "180")]
mlssa = 'x\r\n      "Hz"  "Mag (dB)"       "deg"\r\n' + rows(10, 11, 11, pts)
put("impdata", "mlssa", b"\x01" + mlssa.encode())
winair = " WinAIRR saved file\r\nx\r\nx\r\nx\r\n" + "".join(
    f.rjust(10) + m.rjust(12) + ph.rjust(12) + "\r\n" for f, m, ph in pts)
put("impdata", "winair", b"\x02" + winair.encode())
calsod = "CALSOD\r\n" + "x\r\n" * 7 + "".join(f.rjust(9) + m.rjust(8) + ph.rjust(8) + "\r\n" for f, m, ph in pts)
put("impdata", "daas", b"\x07" + calsod.encode())
put("impdata", "lsplab", b"\x08" + calsod.encode())
put("impdata", "one_line", b"\x06" + ("CALSOD\r\n" + "x\r\n" * 7 + "       40      90       0\r\n").encode())
put("impdata", "not_number", b"\x06" + ("CALSOD\r\n" + "x\r\n" * 7 + "    forty      90       0\r\n").encode())
put("impdata", "none", b"\x05" + b"anything\r\n")

# Tavrel's cabinet exchanges (first byte: which one), the board's reply to each host byte after it.
connect = chunk(0xA9) + b"\x00" + chunk(5, 2, 0x4E, 0x23) + b"\x00" + chunk(0x55)
head = chunk(0xA9) + b"\x00" + chunk(5, 2, 0x4E, 0x23) + b"\x00"  # sync, query, command byte
put("tavrel_cabinet", "query", b"\x00" + connect + head + chunk(0x55))
put("tavrel_cabinet", "send_memory", b"\x01" + connect + head + b"\x00" + b"\x00\x00" + b"\x00" * 497 + chunk(0)
    + chunk(0x55))
put("tavrel_cabinet", "change_preset", b"\x02" + connect + head + b"\x00" + b"\x00" + chunk(0) + chunk(0x55))
put("tavrel_cabinet", "read_data", b"\x03" + connect + chunk(0xA9) + b"\x00" + chunk(5, 2, 0x4E, 0x23)
    + chunk(4, 1, 2, 3, 4) + chunk(0x55))
put("tavrel_cabinet", "read_data_long", b"\x03" + connect + chunk(0xA9) + b"\x00" + chunk(5, 2, 0x4E, 0x23)
    + bytes([254, 255]) + bytes(253) + chunk(0x55))
put("tavrel_cabinet", "normal_function", b"\x04" + connect + head + chunk(0) + chunk(0x55))
put("tavrel_cabinet", "model", b"\x05" + connect + head + b"\x00" + chunk(0) + chunk(0x55))
put("tavrel_cabinet", "bad_end", b"\x05" + connect + head + b"\x00" + chunk(0) + chunk(0x12))
put("tavrel_cabinet", "bad_sync", b"\x00" + chunk(0x00))
erase = b"\x00\x00\x00" + chunk(0x55)
greeting = chunk(3, 1, 4, 0x55)
put("tavrel_cabinet", "boot_already", b"\x06" + chunk(0xFF) + greeting + erase + b"\x00" * 21 + chunk(0x55)
    + erase * 8 + b"\xff")
put("tavrel_cabinet", "boot_enter", b"\x06" + chunk(0xA9) + b"\x00\x00" + chunk(5, 3, 0, 0) + chunk(0x55)
    + greeting + erase + b"\xff")
put("tavrel_cabinet", "boot_other_hardware", b"\x06" + chunk(0xFF) + chunk(3, 1, 2, 0x55))
put("tavrel_cabinet", "boot_no_ack", b"\x06" + chunk(0xFF) + chunk(3, 1, 4, 0x00) * 3 + b"\xff")
put("tavrel_cabinet", "older_board", b"\x07" + chunk(0x65) + chunk(0) + chunk(0) + b"\x00\x00" + chunk(0)
    + chunk(0x55))
put("tavrel_cabinet", "older_wrong_start", b"\x07" + chunk(0x66))
