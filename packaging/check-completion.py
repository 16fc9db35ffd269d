#!/usr/bin/env python3
"""Checks the bash completion of veltrop-cli against the command line's own help: after
every command path it offers exactly that command's subcommands and options, and it steps
over each option's value (and over no flag's next word) as the command line reads them.
Usage: check-completion.py VELTROP_CLI COMPLETION_SCRIPT"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_help  # noqa: E402

# An option's spec starts with the type of its value when it takes one.
_EMPTY = None
_VALUE = re.compile(r"^(TEXT|INT|UINT|FLOAT|NUMBER|PATH|FILE|DIR)\b")


def offered(script, words):
    """What the completion offers for the last of words (the word being typed)."""
    program = (f"source {script!r}\n"
               "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _veltrop_cli\n"
               "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    # In an empty folder, so that the file names it may offer are none.
    out = subprocess.run(["bash", "-c", program, "bash", "veltrop-cli", *words],
                         capture_output=True, text=True, check=True, cwd=_EMPTY)
    return sorted(w for w in out.stdout.split("\n") if w)


def check(top, script, faults):
    for command in top.walk():
        expected = sorted([s.path[-1] for s in command.subcommands] +
                          [n for n in command.option_names() if n != "-h"])
        got = offered(script, [*command.path, ""])
        if got != expected:
            missing = sorted(set(expected) - set(got))
            extra = sorted(set(got) - set(expected))
            faults.append(f"after '{' '.join(command.path)}': missing {missing}, not the "
                          f"command line's {extra}")
            continue
        for option in command.options:
            first = option.name.split(",")[-1]
            if first in ("--help", "--version"):
                continue
            takes_value = bool(_VALUE.match(option.spec))
            at_value = offered(script, [*command.path, first, ""])
            after = offered(script, [*command.path, first, "value", ""])
            if takes_value and (at_value == expected or after != expected):
                faults.append(f"'{' '.join(command.path)} {first}' takes a value, which the "
                              "completion does not step over")
            if not takes_value and at_value != expected:
                faults.append(f"'{' '.join(command.path)} {first}' takes no value, but the "
                              "completion takes the next word for its value")



def main():
    global _EMPTY
    cli, script = sys.argv[1:3]
    script = os.path.abspath(script)
    top = cli_help.read(cli)
    faults = []
    with tempfile.TemporaryDirectory() as _EMPTY:
        check(top, script, faults)
    for fault in faults:
        print("check-completion: " + fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"check-completion: {sum(1 for _ in top.walk())} command paths complete as the "
          "command line's help lists them")


if __name__ == "__main__":
    main()
