"""The include check on small trees whose faults are known."""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check_include_levels.py')
LEVELS = 'low: low/\nhigh: high/\nhigher: high/up/\n'


def check(files, levels=LEVELS):
    """Runs the check on a tree of `files` ({path under source/: text}); returns (status, output)."""
    with tempfile.TemporaryDirectory() as root:
        source = Path(root, 'source')
        source.mkdir()
        (source / 'Levels.txt').write_text(levels)
        for path, text in files.items():
            (source / path).parent.mkdir(parents=True, exist_ok=True)
            (source / path).write_text(text)
        run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class IncludeLevels(unittest.TestCase):
    def test_each_include_against_the_levels(self):
        base = {'low/A.h': '', 'low/B.h': '', 'high/C.h': '', 'high/up/D.h': ''}
        # (file, its include, a word the fault names; none when it holds)
        cases = [
            ('high/C.cpp', '#include "low/A.h"', None),
            ('low/B.cpp', '#include "low/A.h"', None),
            ('high/up/D.cpp', '#include "high/C.h"', None),
            ('low/B.cpp', '#include "high/C.h"', 'low includes high'),
            ('high/C.cpp', '#include "high/up/D.h"', 'high includes higher'),
            ('low/B.cpp', '#include "A.h"', 'without its folder'),
            ('low/B.cpp', '#include <vector>', None),
            ('low/B.cpp', '#include "Generated.h"', None),
            ('other/E.cpp', '#include "low/A.h"', 'in no folder'),
        ]
        for file, line, fault in cases:
            with self.subTest(file=file, line=line):
                status, output = check({**base, file: line + '\n'})
                if fault is None:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(fault, output)

    def test_a_level_names_folders_only(self):
        status, output = check({'low/A.h': ''}, 'low: low/ low/A\n')
        self.assertNotEqual(status, 0)
        self.assertIn('no folder', output)


if __name__ == '__main__':
    unittest.main()
