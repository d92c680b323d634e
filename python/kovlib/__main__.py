"""``python3 -m kovlib``: see ``kovlib.cli``."""

from .cli import run

if __name__ == "__main__":
    run()
