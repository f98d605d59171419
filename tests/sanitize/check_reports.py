#!/usr/bin/env python3
"""Fails when any process of the sanitized suite left a sanitizer report.

A report also fails its own process (exit code 23), but some processes' exit codes are not
what a test looks at: death-test children, reporters, a host a test has killed.
"""
import os
import sys

logs = sys.argv[1]
reports = sorted(os.listdir(logs)) if os.path.isdir(logs) else []
for name in reports:
    print("==== %s" % name)
    with open(os.path.join(logs, name), errors="replace") as f:
        print(f.read())
if reports:
    print("%d sanitizer report(s) in %s" % (len(reports), logs))
    sys.exit(1)
print("no sanitizer reports in %s" % logs)
