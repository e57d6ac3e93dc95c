"""Prints a property list file as JSON, read with Python's plistlib (an independent reader)."""
import json
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f)
print(json.dumps(value, sort_keys=True, default=str))
