"""Reads veltrop-cli's own help, command by command, into a tree: the man page and the
check of the shell completion are both made from it, so neither can miss a command."""

import re
import subprocess
from dataclasses import dataclass, field


@dataclass
class Entry:
    name: str  # "--site", "-h,--help", "assignments" or a subcommand's name
    spec: str  # what follows the name: "TEXT ...", "TEXT REQUIRED", ""
    text: str  # the description


@dataclass
class Command:
    path: list  # ["settings", "set"]; [] for the program itself
    about: str
    usage: str
    positionals: list = field(default_factory=list)
    options: list = field(default_factory=list)
    subcommands: list = field(default_factory=list)  # Command

    def option_names(self):
        """Every spelling of every option: "-h", "--help", "--forward", "--no-forward", ..."""
        names = []
        for o in self.options:
            for n in o.name.split(","):
                names.append(re.sub(r"\{.*\}$", "", n))
        return names

    def walk(self):
        yield self
        for s in self.subcommands:
            yield from s.walk()


_SECTIONS = {"Positionals:": "positionals", "Options:": "options", "Subcommands:": "subcommands"}
# The description starts in this column, or on the next line when the name is wider.
_COLUMN = 30


def _entries(lines):
    entries = []
    for line in lines:
        if not line.strip():
            continue
        if line.startswith(" " * _COLUMN) and entries:
            e = entries[-1]
            e.text = (e.text + " " + line.strip()).strip()
            continue
        head, text = line[:_COLUMN].strip(), line[_COLUMN:].strip()
        if len(line) > _COLUMN and line[_COLUMN - 1] != " ":
            head, text = line.strip(), ""  # a long name; its text is on the next line
        name, _, spec = head.partition(" ")
        entries.append(Entry(name, spec.strip(), text))
    return entries


def parse(help_text, path):
    lines = help_text.rstrip("\n").split("\n")
    about = ""
    usage = ""
    sections = {"positionals": [], "options": [], "subcommands": []}
    current = None
    for line in lines:
        if line.startswith("Usage: "):
            usage = line[len("Usage: "):]
            # The program's name as it was started: the path to it is of no interest.
            usage = re.sub(r"^\S*veltrop-cli", "veltrop-cli", usage)
        elif line in _SECTIONS:
            current = _SECTIONS[line]
        elif current is not None:
            sections[current].append(line)
        elif not usage and line.strip():
            about = (about + " " + line.strip()).strip()
    return Command(path, about, usage, _entries(sections["positionals"]),
                   _entries(sections["options"]), _entries(sections["subcommands"]))


def read(cli, path=()):
    """The command tree of the veltrop-cli at cli, from its --help and each command's."""
    out = subprocess.run([cli, *path, "--help"], capture_output=True, text=True, check=True)
    command = parse(out.stdout, list(path))
    subs = command.subcommands
    command.subcommands = [read(cli, (*path, s.name)) for s in subs]
    for sub, entry in zip(command.subcommands, subs):
        sub.summary = entry.text
    return command
