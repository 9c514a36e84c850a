#!/usr/bin/env python3
"""scripts/check-layers on small source trees: the order inside domain."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def run(files: dict) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp)
        for rel, text in files.items():
            (src / rel).parent.mkdir(parents=True, exist_ok=True)
            (src / rel).write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


BASE = {
    "domain/providers/provider.h": "#pragma once\n",
    "domain/health/scan.h": "#pragma once\n",
    "domain/home/home.h": "#pragma once\n",
}


class DomainOrder(unittest.TestCase):
    def test_includes(self):
        cases = [
            # (including file, include line, expected complaint or None)
            ("domain/health/a.cpp", '#include "domain/providers/provider.h"', None),
            ("domain/health/a.cpp", '#include "domain/health/scan.h"', None),
            ("domain/health/a.cpp", '#include "scan.h"', None),
            ("domain/guide/a.cpp", '#include "domain/health/scan.h"', "domain/guide may not include domain/health"),
            ("domain/guide/a.cpp", '#include "../health/scan.h"', "domain/guide may not include domain/health"),
            ("domain/guide/a.cpp", '#include "domain/home/home.h"', "domain/guide may not include domain/home"),
            ("domain/roots/a.h", '#include "domain/home/home.h"', "domain/roots may not include domain/home"),
            ("domain/extras/a.h", '#include "domain/providers/provider.h"', "domain/extras: not in the domain order"),
            ("domain/extras/a.qml", "Item {}", "domain/extras: not in the domain order"),
        ]
        for file, include, complaint in cases:
            with self.subTest(file=file, include=include):
                result = run({**BASE, file: include + "\n"})
                if complaint is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(complaint, result.stdout)


if __name__ == "__main__":
    unittest.main()
