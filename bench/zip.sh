#!/usr/bin/env bash
# Zipping an app-like folder (many small files, a few large ones, links): qm-bench (the app's zip writer)
# against zip -ry.
source "$(dirname "$0")/common.sh"
/usr/bin/python3 - "$WORK/Example.app" <<'PY'
import os, sys, random
root = sys.argv[1]
random.seed(7)
for i in range(2000):
    folder = os.path.join(root, "Contents", "Resources", f"group{i % 40}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file{i}.txt"), "wb") as f:
        f.write(("resource %d " % i).encode() * random.randint(10, 2000))
os.makedirs(os.path.join(root, "Contents", "MacOS"), exist_ok=True)
for name in ("Example", "Helper"):
    with open(os.path.join(root, "Contents", "MacOS", name), "wb") as f:
        f.write(os.urandom(16 * 1024 * 1024))
os.symlink("MacOS/Example", os.path.join(root, "Contents", "Current"))
PY
measure "zip of an app folder" "$RUNS" --ours "rm -f '$WORK/ours.zip'; '$QM_BENCH' zip '$WORK/Example.app' '$WORK/ours.zip'" \
    --peer "zip -ry" "rm -f '$WORK/peer.zip'; cd '$WORK' && zip -qry peer.zip Example.app"
