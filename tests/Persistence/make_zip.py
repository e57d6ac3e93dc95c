# Writes a zip exactly as described, hostile entries included: make_zip.py <zip> <spec.json>
# spec: [{"name": "...", "type": "file"|"dir"|"symlink", "text": "...", "repeat": n, "claimedSize": n}]
# "repeat" stores the text n times over, deflated; "claimedSize" writes that size into the entry's headers
# instead of its real one.
import json
import struct
import sys
import zipfile

with open(sys.argv[2]) as f:
    entries = json.load(f)
claims = {}
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for entry in entries:
        info = zipfile.ZipInfo(entry["name"])
        kind = entry.get("type", "file")
        if kind == "dir":
            info.external_attr = (0o40755 << 16) | 0x10
        elif kind == "symlink":
            info.external_attr = 0o120777 << 16
        else:
            info.external_attr = 0o100644 << 16
        info.create_system = 3
        text = entry.get("text", "")
        if "repeat" in entry:
            info.compress_type = zipfile.ZIP_DEFLATED
            text = text * entry["repeat"]
        archive.writestr(info, text)
        if "claimedSize" in entry:
            claims[entry["name"].encode()] = (info.header_offset, entry["claimedSize"])

if claims:
    with open(sys.argv[1], "r+b") as f:
        data = bytearray(f.read())
        for name, (offset, size) in claims.items():
            struct.pack_into("<I", data, offset + 22, size)
        at = data.find(b"PK\x01\x02")
        while at >= 0:
            length = struct.unpack_from("<H", data, at + 28)[0]
            name = bytes(data[at + 46:at + 46 + length])
            if name in claims:
                struct.pack_into("<I", data, at + 24, claims[name][1])
            at = data.find(b"PK\x01\x02", at + 46 + length)
        f.seek(0)
        f.write(data)
