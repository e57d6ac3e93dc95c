# Writes a zip exactly as described, hostile entries included: make_zip.py <zip> <spec.json>
# spec: [{"name": "...", "type": "file"|"dir"|"symlink", "text": "..."}]
import json
import sys
import zipfile

with open(sys.argv[2]) as f:
    entries = json.load(f)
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
        archive.writestr(info, entry.get("text", ""))
