#!/usr/bin/env python3
"""scripts/check-layers on small source trees: one planted use per case, and
the order inside domain."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# A tree that keeps the order: two features, shared parts, the shell.
TREE = {
    "CMakeLists.txt": "qt_add_qml_module(app\n  URI Solvane\n  VERSION 1.0)\n",
    "components/Frame.qml": "import QtQuick\nItem {}\n",
    "components/theme.h": "class Theme : public QObject {\n  Q_OBJECT\n  QML_ELEMENT\n  QML_SINGLETON\n};\n",
    "features/guide/GuidePage.qml": "import QtQuick\nimport Solvane\nFrame { color: Theme.accent }\n",
    "features/guide/guide_controller.h": "#pragma once\nclass GuideController : public QObject {\n  QML_ELEMENT\n};\n",
    "features/guide/guide_controller.cpp": '#include "features/guide/guide_controller.h"\n',
    "features/guide/CMakeLists.txt": "qt_add_qml_module(guide URI Solvane.Guide VERSION 1.0)\n",
    "features/home/HomePage.qml": "import QtQuick\nimport Solvane\nItem {}\n",
    "features/home/home_controller.cpp": '#include "components/theme.h"\n',
    "features/player/mpv_item.h": "class MpvItem : public QQuickItem {\n  QML_NAMED_ELEMENT(MpvVideo)\n};\n",
    "app/Shell.qml": "import Solvane\nItem { GuidePage {} HomePage {} MpvVideo {} GuideController {} }\n",
    "app/shell/root.h": "class RootShellController : public QObject {\n  QML_ELEMENT\n};\n",
}

HOME = "features/home/HomePage.qml"


def home_qml(body: str, imports: str = "import QtQuick\nimport Solvane\n") -> dict:
    return {HOME: imports + body}


# (what is planted, files written over the tree, the line expected in the
# report, or None where the tree still keeps the order)
CASES = [
    ("nothing", {}, None),
    ("another feature's QML type", home_qml("Item {\n    GuidePage {}\n}\n"),
     f"{HOME}:4: GuidePage  (features/home QML may not use features/guide)"),
    ("another feature's C++ type", home_qml("Item {\n    GuideController { id: c }\n}\n"),
     f"{HOME}:4: GuideController  (features/home QML may not use features/guide)"),
    ("a type named by QML_NAMED_ELEMENT", home_qml("Item { MpvVideo {} }\n"),
     f"{HOME}:3: MpvVideo  (features/home QML may not use features/player)"),
    ("a type of the shell", home_qml("Item { property RootShellController c }\n"),
     f"{HOME}:3: RootShellController  (features/home QML may not use app)"),
    ("a type in a cast", home_qml("Item { width: (parent as GuidePage).width }\n"),
     f"{HOME}:3: GuidePage  (features/home QML may not use features/guide)"),
    ("a type behind our module's alias", home_qml("Item { S.GuidePage {} }\n", "import Solvane as S\n"),
     f"{HOME}:2: GuidePage  (features/home QML may not use features/guide)"),
    ("another feature's folder imported", home_qml("Item {}\n", 'import "../guide"\n'),
     f'{HOME}:1: import "../guide"  (features/home QML may not use features/guide)'),
    ("another feature's folder by its address", home_qml("Item {}\n", 'import "qrc:/qt/qml/Solvane/features/guide"\n'),
     f'{HOME}:1: import "qrc:/qt/qml/Solvane/features/guide"  (features/home QML may not use features/guide)'),
    ("another feature's module imported", home_qml("Item {}\n", "import Solvane.Guide\n"),
     f"{HOME}:1: import Solvane.Guide  (features/home QML may not use features/guide)"),
    ("another feature's file by its address",
     home_qml('Loader { source: "qrc:/qt/qml/Solvane/features/guide/GuidePage.qml" }\n'),
     f'{HOME}:3: "qrc:/qt/qml/Solvane/features/guide/GuidePage.qml"  (features/home QML may not use features/guide)'),
    ("another feature's file from C++",
     {"features/home/home_controller.cpp": 'auto page = QUrl("qrc:/qt/qml/Solvane/features/guide/GuidePage.qml");\n'},
     'features/home/home_controller.cpp:1: "qrc:/qt/qml/Solvane/features/guide/GuidePage.qml"  (features/home QML may not use features/guide)'),
    ("a feature's type in shared parts", {"components/Frame.qml": "import Solvane\nItem { HomePage {} }\n"},
     "components/Frame.qml:2: HomePage  (components QML may not use features/home)"),
    ("names only in comments and texts",
     home_qml("// GuidePage {}\nItem {\n    /* MpvVideo {} */\n    objectName: \"GuidePage\"\n}\n"), None),
    ("an inline component of the same name", home_qml("Item {\n    component GuidePage: Frame {}\n    GuidePage {}\n}\n"), None),
    ("a bare-name include of another feature's header",
     {"features/home/home_controller.cpp": '#include "guide_controller.h"\n'},
     'features/home/home_controller.cpp:1: #include "guide_controller.h"  (names no header by its path from src/)'),
    ("another feature's header in angle brackets",
     {"features/home/home_controller.cpp": "#include <features/guide/guide_controller.h>\n"},
     "features/home/home_controller.cpp:1: #include <features/guide/guide_controller.h>  (features/home may not include features/guide)"),
    ("a system header in angle brackets",
     {"features/home/home_controller.cpp": "#include <QObject>\n#include <vector>\n"}, None),
    ("another feature's type made by Qt.createComponent",
     home_qml('Item {\n    property Component c: Qt.createComponent("Solvane", "GuidePage")\n}\n'),
     f"{HOME}:4: GuidePage  (features/home QML may not use features/guide)"),
    ("another feature's type loaded from the module in C++",
     {"features/home/home_controller.cpp": 'component.loadFromModule(QStringLiteral("Solvane"), QStringLiteral("GuidePage"));\n'},
     "features/home/home_controller.cpp:1: GuidePage  (features/home QML may not use features/guide)"),
    ("its own type made by Qt.createComponent",
     home_qml('Item {\n    property Component c: Qt.createComponent("Solvane", "HomePage")\n}\n'), None),
    ("a .qml address joined from strings", home_qml('Loader { source: "Guide" + "Page.qml" }\n'),
     f'{HOME}:3: "Page.qml"  (a .qml address built from pieces cannot be checked)'),
    ("a .qml address joined to a name", home_qml('Loader { source: name + "Page.qml" }\n'),
     f'{HOME}:3: "Page.qml"  (a .qml address built from pieces cannot be checked)'),
    ("a .qml address in a template literal", home_qml('Loader { source: `${area}Page.qml` }\n'),
     f'{HOME}:3: "${{area}}Page.qml"  (a .qml address built from pieces cannot be checked)'),
    ("a .qml address joined in C++",
     {"features/home/home_controller.cpp": 'auto page = QUrl(base + QStringLiteral("Page.qml"));\n'},
     'features/home/home_controller.cpp:1: "Page.qml"  (a .qml address built from pieces cannot be checked)'),
    ("another feature's header by its path",
     {"features/home/home_controller.cpp": '#include "features/guide/guide_controller.h"\n'},
     'features/home/home_controller.cpp:1: #include "features/guide/guide_controller.h"  (features/home may not include features/guide)'),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, planted, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                src = pathlib.Path(tmp) / "src"
                for rel, text in {**TREE, **planted}.items():
                    (src / rel).parent.mkdir(parents=True, exist_ok=True)
                    (src / rel).write_text(text, encoding="utf-8")
                run = subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)
                report = run.stdout.splitlines()
                if expected is None:
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertEqual(report, [expected])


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
