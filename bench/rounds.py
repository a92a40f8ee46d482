#!/usr/bin/env python3
"""Runs one hyperfine call several times ("rounds") and merges the results.

A machine shared with other work drifts: a command measured in one block of
runs and its yardstick in the next can see different machines. Rounds put
every command of the call into each round, so each ratio is taken within a
round and the median over rounds is quoted.

  rounds.py OUT.json ROUNDS -- HYPERFINE-ARGS...

OUT.json maps each command name to its times (all rounds), median, mean user
and system time, and its median in each round. ratio() is for the callers.
"""
import json
import statistics
import subprocess
import sys
import tempfile


def run(out_path, rounds, args):
    merged = {}
    with tempfile.NamedTemporaryFile(suffix=".json") as tmp:
        for _ in range(rounds):
            subprocess.run(["hyperfine", "--style", "none", "--export-json", tmp.name, *args],
                           check=True, stdout=subprocess.DEVNULL)
            for r in json.load(open(tmp.name))["results"]:
                m = merged.setdefault(r["command"], {"times": [], "rounds": [], "user": [],
                                                     "system": []})
                m["times"] += r["times"]
                m["rounds"].append(statistics.median(r["times"]))
                m["user"].append(r["user"])
                m["system"].append(r["system"])
    for m in merged.values():
        m["median"] = statistics.median(m["times"])
        m["user"] = statistics.mean(m["user"])
        m["system"] = statistics.mean(m["system"])
    json.dump(merged, open(out_path, "w"))


def load(path):
    return json.load(open(path))


def ratio(results, a, b):
    """Median over rounds of a's round median over b's."""
    return statistics.median(x / y for x, y in zip(results[a]["rounds"], results[b]["rounds"]))


if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[3] != "--":
        sys.exit(__doc__)
    run(sys.argv[1], int(sys.argv[2]), sys.argv[4:])
