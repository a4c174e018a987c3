"""genesel for Python: gene selection by recursive elimination with a
pseudo-inverse linear discriminant, judged by leave-one-out.

select()            the whole selection, with genesel's report byte for byte
GeneSelector        a scikit-learn selector (samples as rows, genes as columns)
MidpointClassifier  the midpoint rule on the pseudo-inverse discriminant
cross_validate()    genesel-tools cv's honest errors, locally or on Dask
read_data(), write_data(), read_report()   the project's file formats
example_file()      the bundled leukemia example (3051 genes x 38 samples)
default_threads()   the threads a call takes when threads=None
"""

import pathlib

from ._version import __version__
from ._select import SelectionResult, select
from ._files import DataFile, read_data, read_report, write_data
from ._sklearn import GeneSelector, MidpointClassifier
from ._cv import CrossValidation, PermutationTest, RepeatedCrossValidation, cross_validate
from ._tables import default_threads


def example_file():
    """The path of the bundled example: the leukemia data of Golub et al.
    (1999), 3051 genes by 38 samples, 1 = AML (11), 0 = ALL (27), in
    genesel's data file format (read it with read_data)."""
    return pathlib.Path(__file__).resolve().parent / "data" / "golub.txt"


__all__ = [
    "__version__", "example_file",
    "select", "SelectionResult", "GeneSelector", "MidpointClassifier", "cross_validate", "CrossValidation", "RepeatedCrossValidation", "PermutationTest",
    "read_data", "write_data", "read_report", "DataFile", "default_threads",
]
