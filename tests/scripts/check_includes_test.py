#!/usr/bin/env python3
"""scripts/check-includes on small source trees: each case writes a few files into an
empty tree, runs the check and compares its exit code and the complaint it prints."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-includes")

# A tree that keeps every rule: each gui layer includes the ones below it and the core.
CLEAN = {
    "core/base/files.h": "#pragma once\n#include <string>\n",
    "core/site/site.h": '#include "core/base/files.h"\n',
    "core/app/app_state.h": '#include "core/site/site.h"\n',
    "gui/plumbing/bridge.h": '#include "core/site/site.h"\n#include <QObject>\n',
    "gui/widgets/lamp.h": '#include "gui/plumbing/bridge.h"\n',
    "gui/dialogs/about.h": '#include "gui/widgets/lamp.h"\n',
    "gui/pages/submit.h": '#include "gui/dialogs/about.h"\n#include "gui/plumbing/bridge.h"\n',
    "gui/app/main_window.h": '#include "gui/pages/submit.h"\n#include "core/app/app_state.h"\n',
    "gui/main.cpp": '#include "gui/app/main_window.h"\n',
    "gui/shots/shots.cpp": '#include "gui/app/main_window.h"\n',
}

CASES = [
    # (name, files added to the clean tree, exit code, text the output must hold)
    ("clean tree", {}, 0, ""),
    ("widget includes the main window", {"gui/widgets/bad.cpp": '#include "gui/app/main_window.h"\n'},
     1, 'gui/widgets/bad.cpp:1: "gui/app/main_window.h" goes up from gui/widgets to gui/app'),
    ("plumbing includes a widget", {"gui/plumbing/bad.cpp": '#include "gui/widgets/lamp.h"\n'},
     1, "goes up from gui/plumbing to gui/widgets"),
    ("dialog includes a page", {"gui/dialogs/bad.h": '\n\n#include "gui/pages/submit.h"\n'},
     1, 'gui/dialogs/bad.h:3: "gui/pages/submit.h" goes up from gui/dialogs to gui/pages'),
    ("page includes the entry's folder", {"gui/pages/bad.cpp": '#include "gui/main.h"\n'},
     1, "is not a core or gui header's full path"),
    ("gui header by a short path", {"gui/pages/bad.cpp": '#include "lamp.h"\n'},
     1, '"lamp.h" is not a core or gui header\'s full path'),
    ("gui folder without a layer", {"gui/extras/thing.cpp": '#include "core/base/files.h"\n'},
     1, "gui/extras is not a layer of the gui"),
    ("core includes the gui", {"core/site/bad.cpp": '#include "gui/widgets/lamp.h"\n'},
     1, "is not a core header's full path"),
    ("core goes up a layer", {"core/base/bad.cpp": '#include "core/app/app_state.h"\n'},
     1, 'goes up from base to app'),
    ("core includes Qt", {"core/site/bad.cpp": "#include <QString>\n"},
     1, "Qt header <QString> in the core"),
    ("core folders in a circle",
     {"core/engines/e.h": '#include "core/submit/s.h"\n', "core/submit/s.h": '#include "core/engines/e.h"\n'},
     1, "include cycle: engines -> submit -> engines"),
]


def run_check(files, *flags):
    with tempfile.TemporaryDirectory() as top:
        for path, text in {**CLEAN, **files}.items():
            full = os.path.join(top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, *flags, top], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stdout


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, files, code, text in CASES:
            with self.subTest(name):
                returned, output = run_check(files)
                self.assertEqual(returned, code, output)
                self.assertIn(text, output)
                if code == 0:
                    self.assertEqual(output, "")

    def test_verbose_prints_the_gui_graph_from_the_top(self):
        returned, output = run_check({}, "-v")
        self.assertEqual(returned, 0, output)
        lines = output.splitlines()
        self.assertIn("gui/app -> gui/pages core", lines)
        self.assertIn("gui/pages -> gui/dialogs gui/plumbing", lines)
        self.assertIn("gui/plumbing -> core", lines)
        self.assertLess(lines.index("gui/app -> gui/pages core"),
                        lines.index("gui/plumbing -> core"))


if __name__ == "__main__":
    unittest.main()
