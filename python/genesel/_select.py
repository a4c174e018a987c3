"""genesel.select: the whole selection in one call."""

from dataclasses import dataclass, field

import numpy as np

from . import _genesel
from ._tables import genes_as_rows, label_values, table_values, thread_count


@dataclass
class SelectionResult:
    """What a selection found.

    sizes: the size schedule, largest first (sizes[0] is the gene count).
    sets: sets[k] holds the sizes[k] genes kept at level k, numbered from 0,
        best first.
    errors: errors[k], the leave-one-out errors of sets[k], or None where the
        set was not judged (more than 99 genes).
    gene_names: the names of all genes, when the table had them.
    report: the report text, byte for byte as genesel writes it.
    """

    sizes: list
    sets: list
    errors: list
    gene_names: list = None
    report: str = ""
    loo_errors: dict = field(init=False)

    def __post_init__(self):
        self.loo_errors = {size: e for size, e in zip(self.sizes, self.errors) if e is not None}
        self.loo_errors = dict(sorted(self.loo_errors.items()))

    @property
    def best_size(self):
        """The smallest judged set with the fewest leave-one-out errors."""
        if not self.loo_errors:
            return None
        fewest = min(self.loo_errors.values())
        return min(size for size, e in self.loo_errors.items() if e == fewest)

    def genes(self, size):
        """The genes of the set of `size` genes, best first: names where the
        table had them, numbers from 0 otherwise."""
        k = self.sizes.index(size)
        if self.gene_names is None:
            return list(self.sets[k])
        return [self.gene_names[g] for g in self.sets[k]]


def _progress_callback(progress):
    """A pass callback for progress=: a callable(pass, genes), True for a tqdm
    bar when tqdm is installed, or None."""
    if progress is None or progress is False:
        return None, None
    if callable(progress):
        return progress, None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        tqdm = None
    if tqdm is None:
        return (lambda p, genes: print(f"pass {p}: {genes} genes", flush=True)), None
    bar = tqdm(desc="elimination passes", unit="pass")
    return (lambda p, genes: bar.update(1)), bar


def select(table, labels, *, genes, positive=None, gene_names=None, threads=None, literal=False, judge=True,
           memory_limit=0, progress=None, on_set=None):
    """Selects genes from a two-class table.

    table: a numpy array or pandas DataFrame; genes="rows" or "columns" says
        which axis holds the genes (never guessed from the shape). A
        DataFrame's index (genes as rows) or columns give the gene names.
        A C- or Fortran-ordered float64 array is read in place, anything
        else is copied once.
    labels: 0/1 per sample, or two class names with positive= the class that
        is 1.
    threads: worker threads (default GENESEL_THREADS, else every core).
    literal: the algorithms step for step on one thread (the same result).
    judge: False for the elimination passes only (no leave-one-out).
    memory_limit: bytes of working arrays beyond which MemoryError is raised.
    progress: a callable(pass, genes) called before each elimination pass,
        or True for a tqdm bar.
    on_set: a callable(size, errors) called as each set is judged.

    Raises ValueError with genesel's one-line message for a table or labels
    the method cannot take, MemoryError when memory runs out, and
    KeyboardInterrupt on Ctrl-C (checked between passes and between sets).
    """
    rows = genes_as_rows(genes)
    values, names = table_values(table, rows)
    if gene_names is not None:
        names = [str(name) for name in gene_names]
    y = label_values(labels, positive)
    on_pass, bar = _progress_callback(progress)
    try:
        found = _genesel.select(values, rows, y, names, thread_count(threads), bool(literal), bool(judge),
                                int(memory_limit), on_pass, on_set)
    finally:
        if bar is not None:
            bar.close()
    errors = [None if e < 0 else e for e in found["errors"]]
    return SelectionResult(sizes=found["sizes"], sets=[np.asarray(s) for s in found["sets"]], errors=errors,
                           gene_names=names, report=found["report"].decode("utf-8", "surrogateescape"))
