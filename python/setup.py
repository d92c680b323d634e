"""The wheel carries the shared library built for this machine: it is a platform wheel
(py3-none-linux_x86_64 here), not "any", while its Python code runs on any Python 3."""

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class BinaryDistribution(Distribution):
    """Installs into the platform's library directory, as a package with a binary does."""

    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    """Tags the wheel for the platform only: no Python version or ABI is involved."""

    def get_tag(self) -> tuple:
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(distclass=BinaryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
