"""The version comes from the project() line of the library's CMakeLists.txt,
which is the one place it is written; the build writes it into _config.py."""
import os
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


def library_version():
    with open(os.path.join(HERE, "..", "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(libtunex VERSION ([0-9.]+)", cmake.read()).group(1)


class BuildWithConfig(build_py):
    def run(self):
        super().run()
        with open(os.path.join(HERE, "tunex", "_config.py.in"), encoding="utf-8") as template:
            text = template.read()
        text = text.replace("@PROJECT_VERSION@", library_version())
        text = text.replace("@TUNEX_PYTHON_LIBRARY@", "")
        target = os.path.join(self.build_lib, "tunex", "_config.py")
        with open(target, "w", encoding="utf-8") as config:
            config.write(text)


setup(version=library_version(), cmdclass={"build_py": BuildWithConfig})
