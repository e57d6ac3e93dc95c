#!/usr/bin/env bash
# Redaction of a 100 MB log with 10,000 hits of three registered secrets: qm-bench (the app's Redactor)
# against sed with the same literal patterns.
source "$(dirname "$0")/common.sh"
SIZE_MB=${SIZE_MB:-100}
HITS=${HITS:-10000}
S1=s3cr3t-t0ken-AAAA S2=hunter2-passw0rd S3=ak_live_0123456789abcdef
/usr/bin/python3 - "$WORK/log.txt" "$SIZE_MB" "$HITS" "$S1" "$S2" "$S3" <<'PY'
import sys, random
path, size, hits, secrets = sys.argv[1], int(sys.argv[2]) * 1024 * 1024, int(sys.argv[3]), sys.argv[4:]
random.seed(3)
words = ["build", "archive", "upload", "notary", "status", "Accepted", "In Progress", "staple", "feed", "item"]
line_every = max(1, size // 100 // hits)
with open(path, "w") as f:
    written, placed, n = 0, 0, 0
    while written < size:
        line = " ".join(random.choice(words) for _ in range(12))
        n += 1
        if placed < hits and n % line_every == 0:
            line += " key=" + secrets[placed % len(secrets)]
            placed += 1
        f.write(line + "\n")
        written += len(line) + 1
PY
R=$'\u2039redacted\u203A'
ours=$("$QM_BENCH" redact "$WORK/log.txt" "$S1" "$S2" "$S3" | sha256sum)
peer=$(sed -e "s/$S1/$R/g" -e "s/$S2/$R/g" -e "s/$S3/$R/g" "$WORK/log.txt" | sha256sum)
[[ $ours == "$peer" ]] || { echo "outputs differ" >&2; exit 1; }
measure "redacting ${SIZE_MB} MB with ${HITS} hits" "$RUNS" --ours "'$QM_BENCH' redact '$WORK/log.txt' $S1 $S2 $S3" \
    --peer "sed" "sed -e 's/$S1/$R/g' -e 's/$S2/$R/g' -e 's/$S3/$R/g' '$WORK/log.txt'"
