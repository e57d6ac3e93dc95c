#!/usr/bin/env bash
# The feed: reading a 5,000-item feed as a whole process, qm-bench against Python's xml.etree on the same file;
# then writing plus reading back 5,000 items inside one process (no peer: the goal is under 100 ms).
source "$(dirname "$0")/common.sh"
ITEMS=${ITEMS:-5000}
"$QM_BENCH" feed-generate "$ITEMS" "$WORK/appcast.xml"
measure "reading a ${ITEMS}-item feed" "$RUNS" --ours "'$QM_BENCH' feed-read '$WORK/appcast.xml'" \
    --peer "xml.etree" "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; print(len(E.parse(sys.argv[1]).getroot().findall(\"channel/item\")))' '$WORK/appcast.xml'"
echo "write + read back of ${ITEMS} items in process (wall, processor):"
for _ in $(seq "$RUNS"); do "$QM_BENCH" feed-roundtrip "$ITEMS"; done | sort -n | awk '{ w[NR] = $1; p[NR] = $3 } END { n = asort(p); printf "  median %.1f ms wall, %.1f ms processor\n", w[int((NR + 1) / 2)], p[int((n + 1) / 2)] }'
