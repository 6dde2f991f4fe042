"""scripts/module-pairs on small trees made for each case."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "module-pairs")


class ModulePairsScript(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def write(self, path, *includes):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("#pragma once\n" if path.endswith(".h") else "")
            for inc in includes:
                f.write(f'#include "{inc}"\n')

    def run_script(self, *args):
        dirs = [os.path.join(self.root, d) for d in args if not d.startswith("--")]
        flags = [a for a in args if a.startswith("--")]
        done = subprocess.run([sys.executable, SCRIPT, *flags, "--root", self.root, *dirs],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout

    def test_a_pair_is_found_in_a_folder_below_the_one_given(self):
        self.write("backend/pkg/deep/er/a.h", "pkg/deep/er/b.h")
        self.write("backend/pkg/deep/er/b.h")
        self.write("backend/pkg/deep/er/b.cpp", "a.h")  # read against its own folder
        code, out = self.run_script("backend/pkg")
        self.assertEqual(code, 1, out)
        self.assertIn("backend/pkg/deep/er: a <-> b  (a.h includes b.h; b.cpp includes a.h)", out)

    def test_app_includes_are_read_against_the_root(self):
        self.write("app/services/a.h", "app/services/b.h")
        self.write("app/services/b.h")
        self.write("app/services/b.cpp", "app/services/a.h")
        code, out = self.run_script("app")
        self.assertEqual(code, 1, out)
        self.assertIn("app/services: a <-> b", out)

    def test_a_clean_tree_passes_both_checks(self):
        self.write("app/core/base.h")
        self.write("app/models/record.h", "app/core/base.h")
        self.write("app/screens/kit/page.h", "app/models/record.h")
        self.write("app/screens/video/player.cpp", "app/screens/kit/page.h", "app/screens/video/player.h")
        self.write("app/screens/video/player.h", "app/screens/kit/page.h")
        self.write("app/screens/shell/top_bar.cpp", "app/screens/delivery/workspace_readiness.h")
        self.write("app/screens/delivery/workspace_readiness.h", "app/screens/kit/page.h")
        self.write("app/screens/screens.cpp", "app/screens/video/player.h", "app/screens/shell/top_bar.h")
        self.write("app/screens/shell/top_bar.h")
        self.write("backend/internal/x/a.h", "pkg/y/b.h")
        self.write("backend/pkg/y/b.h")
        for flags in ([], ["--cycles"]):
            code, out = self.run_script(*flags, "app", "backend")
            self.assertEqual(code, 0, out)

    def test_a_loop_across_folders_is_found_with_the_files_that_make_it(self):
        self.write("app/services/store.h", "app/models/entry.h")
        self.write("app/models/entry.h")
        self.write("app/models/entry.cpp", "app/core/clock.h")
        self.write("app/core/clock.h")
        self.write("app/core/clock.cpp", "app/services/store.h")
        code, out = self.run_script("app")
        self.assertEqual(code, 0, out)  # no pair inside one folder
        code, out = self.run_script("--cycles", "app")
        self.assertEqual(code, 1, out)
        self.assertIn("loop: app/core/clock -> app/services/store -> app/models/entry -> app/core/clock", out)
        self.assertIn("app/core/clock.cpp includes app/services/store.h", out)
        self.assertIn("1 include loop(s) and 0 feature crossing(s)", out)

    def test_a_feature_includes_only_the_kit_of_the_other_features(self):
        self.write("app/screens/kit/page.h")
        self.write("app/screens/workbench/brands_controller.h")
        self.write("app/screens/delivery/workspace_readiness.h")
        self.write("app/screens/delivery/connector_screen.h")
        self.write("app/screens/tests/screen_fixture.h")
        self.write("app/screens/video/video_tasks_screen.cpp",
                   "app/screens/kit/page.h", "app/screens/workbench/brands_controller.h")
        self.write("app/screens/video/tests/video_tasks_test.cpp",
                   "app/screens/tests/screen_fixture.h", "app/screens/delivery/workspace_readiness.h")
        self.write("app/screens/shell/shell.cpp",
                   "app/screens/delivery/workspace_readiness.h", "app/screens/delivery/connector_screen.h")
        self.write("app/screens/delivery/dashboard.cpp", "app/screens/shell/shell.h")
        self.write("app/screens/shell/shell.h")
        code, out = self.run_script("--cycles", "app")
        self.assertEqual(code, 1, out)
        crossings = sorted(line for line in out.splitlines() if line.startswith("feature crossing:"))
        self.assertEqual(crossings, [
            "feature crossing: app/screens/delivery/dashboard.cpp includes app/screens/shell/shell.h"
            " (a feature includes only kit/ of the other features)",
            "feature crossing: app/screens/shell/shell.cpp includes app/screens/delivery/connector_screen.h"
            " (a feature includes only kit/ of the other features)",
            "feature crossing: app/screens/video/tests/video_tasks_test.cpp includes"
            " app/screens/delivery/workspace_readiness.h (a feature includes only kit/ of the other features)",
            "feature crossing: app/screens/video/video_tasks_screen.cpp includes"
            " app/screens/workbench/brands_controller.h (a feature includes only kit/ of the other features)",
        ])

    def test_a_folder_that_is_not_there_is_refused(self):
        code, _ = self.run_script("nowhere")
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
