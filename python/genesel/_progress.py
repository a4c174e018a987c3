"""progress= as select() and cross_validate() take it: a callable, or True
for a tqdm bar (a line on standard error per step where tqdm is missing)."""

from __future__ import annotations

import sys
from typing import Callable, Optional, Union

Progress = Union[None, bool, Callable[[int, int], object]]


def progress_hook(progress: Progress, *, description: str, unit: str,
                  line: Callable[[int, int], str]) -> tuple[Optional[Callable[[int, int], object]], Callable[[], None]]:
    """(callback, close): the callback to hand to the core (None for no
    progress) and what to call when the run ends, however it ends.

    `line` words one step for standard error when tqdm is not installed."""
    if progress is None or progress is False:
        return None, lambda: None
    if progress is True:
        try:
            from tqdm.auto import tqdm
        except ImportError:
            return (lambda a, b: print(line(a, b), file=sys.stderr, flush=True)), lambda: None
        bar = tqdm(desc=description, unit=unit)

        def advance(a: int, b: int) -> None:
            if bar.total is None and unit == "fold":
                bar.total = b
            bar.update(1)

        return advance, bar.close
    if callable(progress):
        return progress, lambda: None
    raise TypeError(f"progress must be True, False, None or a callable, not {type(progress).__name__}")
