"""The batch name check on small sources whose clashes are known."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import check_batch_names  # noqa: E402


class FileLocalNames(unittest.TestCase):
    def test_what_counts_as_file_local(self):
        # (source, the file-local names it defines)
        cases = [
            ('namespace { int f (int a) { return a; } }', {'::f'}),
            ('namespace\n{\n    struct Log { int n; };\n    constexpr float rate = 48000.0f;\n}', {'::Log', '::rate'}),
            ('static double rms (const float* x, int n) { return x[n]; }', {'::rms'}),
            ('namespace { template <typename T> T twice (T v) { return v + v; } }', {'::twice'}),
            ('namespace { using Bytes = std::vector<int>; const std::string text = "a { b"; }', {'::Bytes', '::text'}),
            ('namespace kivtest { namespace { int helper(); } }', {'kivtest::helper'}),
            # Not file-local: a named namespace, a class's statics, a test, a function's own statics.
            ('namespace kivtest { int shared (int a) { return a; } }', set()),
            ('struct S { static int count; static void reset() {} };', set()),
            ('TEST (Suite, Name) { static int calls = 0; ++calls; }', set()),
            ('int g() { static const int table[] = { 1, 2 }; return table[0]; }', set()),
            ('// namespace { int commented; }\n/* static int alsoCommented; */', set()),
            ('#define X static int fromMacro;\nint y;', set()),
        ]
        for source, names in cases:
            with self.subTest(source=source):
                self.assertEqual(check_batch_names.local_names(source), names)

    def test_a_clash_names_both_files(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            a, b, c = (os.path.join(root, name) for name in ('A.cpp', 'B.cpp', 'C.cpp'))
            for path, text in ((a, 'namespace { int rate = 1; }'), (b, 'static int rate = 2;'), (c, 'namespace { int other; }')):
                with open(path, 'w') as f:
                    f.write(text)
            listing = os.path.join(root, 'program.txt')
            with open(listing, 'w') as f:
                f.write('program\n%s\n%s\n%s\n' % (a, b, c))
            clashes = check_batch_names.check([listing])
            self.assertEqual(len(clashes), 1)
            self.assertIn('rate', clashes[0])
            self.assertIn('A.cpp', clashes[0])
            self.assertIn('B.cpp', clashes[0])

    def test_a_file_local_name_of_a_shared_headers_helper(self):
        # A helper the program's own header declares in a namespace, beside a
        # file-local one of the same name (which a batch would let hide it).
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'unit'))
            files = {
                'Writes.h': 'namespace kivtest { inline void setReal (int& p, float v) { p = (int) v; } }',
                'unit/A.cpp': '#include "Writes.h"\nnamespace { void setReal (long& c, float v) { c = (long) v; } }',
                'unit/B.cpp': '#include "Writes.h"\nnamespace { int other (int a) { return a; } }',
            }
            for name, text in files.items():
                with open(os.path.join(root, name), 'w') as f:
                    f.write(text)
            listing = os.path.join(root, 'program.txt')
            with open(listing, 'w') as f:
                f.write('program\n%s\n%s\n' % (os.path.join(root, 'unit/A.cpp'), os.path.join(root, 'unit/B.cpp')))
            clashes = check_batch_names.check([listing])
            self.assertEqual(len(clashes), 1)
            self.assertIn('setReal', clashes[0])
            self.assertIn('A.cpp', clashes[0])
            self.assertIn('Writes.h', clashes[0])


if __name__ == '__main__':
    unittest.main()
