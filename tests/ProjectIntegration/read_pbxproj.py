"""Prints a project.pbxproj as JSON, read with python3-openstep-plist (an independent reader)."""
import json
import sys

import openstep_plist

with open(sys.argv[1], "r", encoding="utf-8") as f:
    value = openstep_plist.load(f)
print(json.dumps(value, sort_keys=True))
