#!/usr/bin/env python3
"""Tests of the layer check (tools/check_layers.py) on small trees made for each case."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

README = """# A project

## Layers

1. `base`: the bottom
2. `left`, `right`: two peers
3. `top`: uses everything

## Next section

1. `base`: a numbered line of another section, not read
"""


def make_tree(root, files, readme=README):
    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as out:
        out.write(readme)
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run_check(files, readme=README):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files, readme)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stderr


# Every tree has these; the cases add what they test.
GOOD = {
    "base/Clock.h": "#pragma once\n#include <vector>\n",
    "base/io/File.h": '#pragma once\n#include "base/Clock.h"\n',
    "left/Left.h": '#pragma once\n#include "base/Clock.h"\n#include "Near.h"\n',
    "left/Near.h": "#pragma once\n",
    "right/Right.cpp": '#include "base/io/File.h"\n#include "missing/NotOurs.h"\n',
    "top/Top.cpp": '#include "left/Left.h"\n#include "right/Right.cpp"\n#include <base/Clock.h>\n',
}


class LayerCheckTest(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        status, errors = run_check(GOOD)
        self.assertEqual((status, errors), (0, ""))

    def test_faults_fail_and_name_where_they_are(self):
        cases = [
            ("an include of a higher layer", {"base/Up.h": '#include "top/Top.cpp"\n'},
             'src/base/Up.h:1: base (layer 1) includes "top/Top.cpp" of top (layer 3): the arrow runs up'),
            ("an include of a peer", {"left/Peer.h": '\n#include "right/Right.cpp"\n'},
             'src/left/Peer.h:2: left includes "right/Right.cpp" of right, a folder of the same layer (2)'),
            ("an angle include of a higher layer", {"left/Angle.h": "#include <top/Top.cpp>\n"},
             "the arrow runs up"),
            ("a folder the list does not name", {"extra/Extra.h": '#include "base/Clock.h"\n'},
             "src/extra is not in the README's layer list"),
            ("subfolders that include each other",
             {"base/a/A.h": '#include "base/b/B.h"\n', "base/b/B.h": '#include "base/a/A.h"\n'},
             "folders include each other: base/a, base/b; base/a -> base/b (src/base/a/A.h:1"),
            ("a subfolder and its parent in a cycle", {"base/Clock.h": '#include "base/io/File.h"\n'},
             "folders include each other: base, base/io"),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                status, errors = run_check({**GOOD, **extra})
                self.assertEqual(status, 1, errors)
                self.assertIn(expected, errors)

    def test_a_readme_without_a_usable_list_is_refused(self):
        cases = [
            ("no layer section", "# A project\n\n## Other\n\n1. `base`: x\n", "no numbered layer list"),
            ("a layer without a folder", README.replace("1. `base`: the bottom", "1. the bottom"),
             "layer 1 names no folder"),
            ("a folder listed twice", README.replace("`top`: uses", "`top`, `base`: uses"),
             "folder base is listed twice"),
        ]
        for what, readme, expected in cases:
            with self.subTest(what):
                status, errors = run_check(GOOD, readme)
                self.assertEqual(status, 2, errors)
                self.assertIn(expected, errors)


if __name__ == "__main__":
    unittest.main()
