#!/usr/bin/env python3
"""Writes the manual page veltrop-cli(1) from the command line's own help: every command,
its arguments and its options, as veltrop-cli --help and each command's --help give them.
Usage: make-cli-manpage.py VELTROP_CLI VERSION OUT"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_help  # noqa: E402


def esc(text):
    """Roff text: backslashes and hyphens escaped, no line starting as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def entry_lines(entry):
    spec = entry.spec
    head = "\\fB" + esc(entry.name).replace(",", "\\fR, \\fB") + "\\fR"
    if spec:
        head += " \\fI" + esc(spec) + "\\fR"
    return [".TP", head, esc(entry.text) if entry.text else "\\&"]


def command_lines(command):
    lines = [".SS \"" + esc(" ".join(command.path)) + "\"", esc(command.about)]
    usage = command.usage
    lines += [".PP", "Usage: \\fB" + esc(usage) + "\\fR"]
    if command.positionals:
        lines += [".PP", "Arguments:", ".RS"]
        for p in command.positionals:
            lines += entry_lines(p)
        lines.append(".RE")
    options = [o for o in command.options if o.name != "-h,--help"]
    if options:
        lines += [".PP", "Options:", ".RS"]
        for o in options:
            lines += entry_lines(o)
        lines.append(".RE")
    return lines


def main():
    cli, version, out = sys.argv[1:4]
    top = cli_help.read(cli)
    name, _, summary = top.about.partition(": ")
    lines = [
        ".\\\" Made from veltrop-cli's own help by packaging/make-cli-manpage.py.",
        ".TH VELTROP\\-CLI 1 \"\" \"Veltrop " + esc(version) + "\" \"User Commands\"",
        ".SH NAME",
        "veltrop\\-cli \\- " + esc(summary or top.about),
        ".SH SYNOPSIS",
        ".B veltrop\\-cli",
        "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fISUBCOMMAND\\fR] [\\fIARGUMENTS\\fR]",
        ".SH DESCRIPTION",
        "\\fBveltrop\\-cli\\fR does for scripts and scheduled jobs what the desktop program "
        "\\fBveltrop\\fR(1) does: it keeps the current site record, saved site profiles, batch "
        "lists and engine lists, submits sites to search engines and directories, checks a "
        "site's ranking, builds the META\\-tag page and updates the engine data.",
        ".PP",
        "Every file it reads and writes lies in the application directory: the current "
        "directory, or the one given with \\fB\\-\\-appdir\\fR. The desktop program's "
        "launcher keeps its own in \\fI$XDG_DATA_HOME/Veltrop\\fR "
        "(\\fI~/.local/share/Veltrop\\fR); give that folder to share its data with the "
        "window.",
        ".PP",
        "\\fB\\-\\-help\\fR after any command prints the help of that command.",
        ".SH OPTIONS",
    ]
    for o in top.options:
        lines += entry_lines(o)
    lines.append(".SH COMMANDS")
    for command in top.walk():
        if command.path and not command.subcommands:
            lines += command_lines(command)
        elif command.path:
            lines += [".SS \"" + esc(" ".join(command.path)) + "\"", esc(command.about),
                      ".PP", "Subcommands: " + ", ".join(
                          "\\fB" + esc(s.path[-1]) + "\\fR" for s in command.subcommands) + "."]
    lines += [
        ".SH EXIT STATUS",
        "0 when the command did what it was asked; otherwise a value other than 0, with the "
        "reason on standard error.",
        ".SH ENVIRONMENT",
        ".TP",
        ".B XDG_CONFIG_HOME",
        "The settings file is \\fI$XDG_CONFIG_HOME/Norvane/Veltrop.ini\\fR "
        "(\\fI~/.config/Norvane/Veltrop.ini\\fR when it is not set), unless "
        "\\fB\\-\\-settings\\fR names another.",
        ".SH FILES",
        ".TP",
        ".I @VELTROP_FULL_DATA_DIR@",
        "The engine data installed with the program, which the launcher of \\fBveltrop\\fR(1) "
        "copies into a new user's application directory.",
        ".TP",
        ".I @VELTROP_FULL_DOC_DIR@",
        "The user's guides to the command line and the file formats.",
        ".SH SEE ALSO",
        "\\fBveltrop\\fR(1)",
    ]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
