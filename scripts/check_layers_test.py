#!/usr/bin/env python3
"""The include check on small trees: what it lets through and what it reports."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

TABLE = """\
# layer | uses | only from | folders
base    |          |          | base
core    | base     |          | core core/sub
device  | base     | back     | back/device
back    | core device |       | back
kit     |          | top/kit  | kit
top     | back kit |          | top top/kit
"""


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "cmake"))
            with open(os.path.join(root, "cmake", "Layers.txt"), "w") as f:
                f.write(TABLE)
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            errors = io.StringIO()
            old = sys.argv
            sys.argv = ["check_layers.py", root]
            try:
                with contextlib.redirect_stderr(errors):
                    status = check_layers.main()
            finally:
                sys.argv = old
            return status, errors.getvalue()

    def test_allowed_includes_pass(self):
        status, errors = self.run_check({
            "src/base/A.h": "",
            "src/core/sub/B.cpp": '#include "base/A.h"\n#include "core/C.h"\n',
            "src/back/device/D.cpp": '#include "base/A.h"\n',
            "src/back/E.cpp": '#include "back/device/D.h"\n#include "core/sub/B.h"\n',
            "src/top/kit/F.cpp": '#include "kit/G.h"\n#include "back/E.h"\n',
            "src/kit/G.cpp": '#include "kit/H.h"\n#include <vector>\n',
            "tests/core/lua/BTest.cpp": '#include "core/sub/B.h"\n',
            "tests/support/Double.h": '#include "core/C.h"\n',
            "tests/back/ETest.cpp": '#include "support/Double.h"\n',
        })
        self.assertEqual((status, errors), (0, ""))

    def test_faults_are_reported(self):
        cases = [
            ("upward", {"src/core/X.cpp": '#include "back/E.h"\n'},
             "src/core/X.cpp:1: layer 'core' includes 'back/E.h' of layer 'back'"),
            ("not used", {"src/device/X.cpp": ""}, "folder 'device' is in no layer"),
            ("sideways", {"src/back/device/X.cpp": '#include "core/C.h"\n'},
             "layer 'device' includes 'core/C.h' of layer 'core'"),
            ("only from", {"src/top/X.cpp": '#include "kit/G.h"\n'},
             "'kit/G.h' of layer 'kit' (reached only from top/kit)"),
            ("device outside its user", {"src/top/X.cpp": '#include "back/device/D.h"\n'},
             "(reached only from back)"),
            ("test upward", {"tests/core/XTest.cpp": '#include "top/T.h"\n'},
             "tests/core/XTest.cpp:1: layer 'core' includes 'top/T.h'"),
            ("double through a double",
             {"tests/support/Low.h": '#include "support/High.h"\n',
              "tests/support/High.h": '#include "back/E.h"\n',
              "tests/core/XTest.cpp": '\n#include "support/Low.h"\n'},
             "tests/core/XTest.cpp:2: layer 'core' includes 'support/Low.h', which needs "
             "layer 'back'"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                status, errors = self.run_check(files)
                self.assertEqual(status, 1)
                self.assertIn(expected, errors)


if __name__ == "__main__":
    unittest.main()
