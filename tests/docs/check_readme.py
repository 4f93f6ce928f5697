#!/usr/bin/env python3
"""The README's examples, run as a reader would run them.

Every ```console block is run in order, in one empty folder, with the built
companion on PATH: each "$ " line (with its "\\" continuations) must exit 0
and print exactly the lines that follow it. In the ```sh blocks, every test
that `ctest -R` or `--gtest_filter` names must exist, so that renaming a test
breaks this instead of the README; every benchmark program they run must
list a benchmark for the filter they give, and the whole-process benchmark
script runs on a small bank.

    check_readme.py README.md BUILD_DIR [--benchmarks]

The benchmark programs are run only with --benchmarks, for a build that has them.
"""
import os
import re
import subprocess
import sys
import tempfile


def blocks(text, kind):
    return re.findall(r"^```" + kind + r"\n(.*?)^```", text, re.S | re.M)


def console_steps(block):
    """(command, expected output) pairs of one console block."""
    steps = []
    lines = block.splitlines()
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise SystemExit(f"output without a command: {lines[i]!r}")
        command = lines[i][2:]
        while command.endswith("\\"):
            i += 1
            command = command[:-1] + lines[i].strip()
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((command, output))
    return steps


def run_console(text, build):
    failures = 0
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "cli") + os.pathsep + env["PATH"]
    env["LC_ALL"] = "C.UTF-8"
    with tempfile.TemporaryDirectory() as folder:
        for block in blocks(text, "console"):
            for command, expected in console_steps(block):
                done = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                      capture_output=True, text=True)
                got = done.stdout.splitlines()
                if done.returncode != 0 or got != expected:
                    failures += 1
                    print(f"$ {command}\n  exit {done.returncode}, stderr: {done.stderr.strip()}")
                    print("  expected:\n    " + "\n    ".join(map(repr, expected)))
                    print("  printed:\n    " + "\n    ".join(map(repr, got)))
    return failures


def test_names(build):
    listed = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True,
                            text=True, check=True).stdout
    return re.findall(r"Test\s+#\d+: (\S+)", listed)


def check_named_tests(text, build):
    failures = 0
    names = test_names(build)
    for block in blocks(text, "sh"):
        for pattern in re.findall(r"ctest [^\n]*-R '?([^' \n]+)'?", block):
            if not any(re.search(pattern, n) for n in names):
                failures += 1
                print(f"ctest -R {pattern}: no such test")
        for pattern in re.findall(r"--gtest_filter='?([^' \n]+)'?", block):
            regex = "^" + re.escape(pattern).replace(r"\*", ".*") + "$"
            if not any(re.match(regex, n) for n in names):
                failures += 1
                print(f"--gtest_filter={pattern}: no such test")
    return failures


def check_benchmarks(text, build, source):
    failures = 0
    for block in blocks(text, "sh"):
        for line in block.replace("\\\n", " ").splitlines():
            for name, args in re.findall(r"build/release/bench/(\w+)((?: +--[\w=|:/.'*-]+)*)", line):
                program = os.path.join(build, "bench", name)
                filters = re.findall(r"--benchmark_filter='?([^' ]+)'?", args)
                command = [program, "--benchmark_list_tests=true"]
                command += [f"--benchmark_filter={f}" for f in filters]
                done = subprocess.run(command, capture_output=True, text=True)
                if done.returncode != 0 or not done.stdout.strip():
                    failures += 1
                    print(f"{name}{args}: lists no benchmark (exit {done.returncode})")
            if "bench/process_bench.sh" in line:
                env = dict(os.environ, RECORDS="2000", RUNS="1")
                done = subprocess.run(
                    ["bash", os.path.join(source, "bench", "process_bench.sh"),
                     os.path.join(build, "cli", "demandaro-cli"),
                     os.path.join(build, "bench", "bank_tool")],
                    env=env, capture_output=True, text=True)
                if done.returncode != 0 or "| work |" not in done.stdout:
                    failures += 1
                    print(f"process_bench.sh: exit {done.returncode}\n{done.stderr}")
    return failures


def main():
    readme, build = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    source = os.path.dirname(os.path.abspath(readme))
    failures = run_console(text, build) + check_named_tests(text, build)
    if "--benchmarks" in sys.argv[3:]:
        failures += check_benchmarks(text, build, source)
    if not blocks(text, "console"):
        print("no console blocks")
        failures += 1
    sys.exit(1 if failures else 0)


main()
