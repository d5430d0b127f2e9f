#!/usr/bin/env bash
# The bad-input tests of tests/reliability at their full sizes (a 100 MB list file, 10 MB listing
# pages, 1 MB of hostile markup, 100,000 main images, 200,000 hostile description attributes),
# printing each test's outcome, time and the figures it records.
#
#   bench/bad_inputs.sh [BUILD_DIR]          (default: build; needs test_reliability built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ $build = /* ]] || build=$(pwd)/$build
binary=$build/tests/reliability/test_reliability
[[ -x $binary ]] || { echo "missing $binary (cmake --build $build --target test_reliability)" >&2; exit 2; }
report=$(mktemp "${TMPDIR:-/tmp}/kestrova-bad-inputs.XXXXXX.json")
trap 'rm -f "$report"' EXIT

status=0
KESTROVA_RELIABILITY_FULL=1 "$binary" --gtest_filter='Bad*' --gtest_output="json:$report" >/dev/null 2>&1 || status=$?
/usr/bin/python3 - "$report" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
for suite in data["testsuites"]:
    for t in suite["testsuite"]:
        ok = "ok" if not t.get("failures") else "FAILED"
        print("%-70s %-6s %8s" % (suite["name"] + "." + t["name"], ok, t["time"]))
        for k, v in t.items():
            if k not in ("name", "file", "line", "status", "result", "timestamp", "time", "classname", "failures",
                         "value_param", "type_param"):
                print("    %-66s %s" % (k, v))
EOF
exit $status
