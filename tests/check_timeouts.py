#!/usr/bin/env python3
"""Every test of the suite has a time limit of its own, so that one that hangs
fails instead of holding the suite until CI's job runs out of time."""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True, timeout=120)
tests = json.loads(listing.stdout)["tests"]
without = []
for test in tests:
    limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    if not limits or float(limits[0]) <= 0:
        without.append(test["name"])
if len(tests) < 10:
    sys.exit(f"only {len(tests)} tests listed: the suite was not built")
if without:
    sys.exit("tests without a time limit:\n  " + "\n  ".join(without))
print(f"{len(tests)} tests, each with a time limit")
