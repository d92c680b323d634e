"""The version of the package: that of the kovlib release it belongs to."""

__version__ = "1.0.0"
