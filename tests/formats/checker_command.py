"""The command line that the format checkers share: "PATH [OPTION VALUE]" in,
one violation a line out, and the exit status 0 (passes), 1 (violations) or
2 (bad arguments)."""

import sys


def parse_arguments(argv, usage, option):
    """Returns (PATH, VALUE) from argv, VALUE None without the option; None
    after printing "usage: USAGE" on stderr when argv is not that shape (or
    PATH looks like an option)."""
    args = argv[1:]
    value = None
    if len(args) == 3 and args[1] == option:
        value = args[2]
        args = args[:1]
    if len(args) != 1 or args[0].startswith("-"):
        print(f"usage: {usage}", file=sys.stderr)
        return None
    return args[0], value


def refuse(program, path, why):
    """Prints "PROGRAM: PATH: WHY" on stderr; returns the exit status 2."""
    print(f"{program}: {path}: {why}", file=sys.stderr)
    return 2


def report(lines):
    """Prints each violation on its own line; returns the exit status, 1 when
    there are any."""
    for line in lines:
        print(line)
    return 1 if lines else 0
