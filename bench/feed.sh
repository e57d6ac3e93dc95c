#!/usr/bin/env bash
# The feed: reading a 5,000-item feed as a whole process, qm-feed-bench against Python's xml.etree on the same file;
# then writing plus reading back 5,000 items inside one process (no peer: the goal is under 100 ms).
source "$(dirname "$0")/common.sh"
ITEMS=${ITEMS:-5000}
"$QM_FEED_BENCH" feed-generate "$ITEMS" "$WORK/appcast.xml"
measure "reading a ${ITEMS}-item feed" "$RUNS" --ours "'$QM_FEED_BENCH' feed-read '$WORK/appcast.xml'" \
    --peer "xml.etree" "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; print(len(E.parse(sys.argv[1]).getroot().findall(\"channel/item\")))' '$WORK/appcast.xml'"
echo "write + read back of ${ITEMS} items in process (wall, processor):"
for _ in $(seq "$RUNS"); do "$QM_FEED_BENCH" feed-roundtrip "$ITEMS"; done > "$WORK/roundtrip.txt"
/usr/bin/python3 -c 'import statistics, sys; rows = [l.split() for l in open(sys.argv[1])]; print("  median %.1f ms wall, %.1f ms processor" % (statistics.median(float(r[0]) for r in rows), statistics.median(float(r[2]) for r in rows)))' "$WORK/roundtrip.txt"
