"""genesel for Python: gene selection by recursive elimination with a
pseudo-inverse linear discriminant, judged by leave-one-out.

select()            the whole selection, with genesel's report byte for byte
GeneSelector        a scikit-learn selector (samples as rows, genes as columns)
MidpointClassifier  the midpoint rule on the pseudo-inverse discriminant
cross_validate()    genesel-tools cv's honest errors, locally or on Dask
read_data(), write_data(), read_report()   the project's file formats
default_threads()   the threads a call takes when threads=None
"""

from ._select import SelectionResult, select
from ._files import DataFile, read_data, read_report, write_data
from ._sklearn import GeneSelector, MidpointClassifier
from ._cv import CrossValidation, RepeatedCrossValidation, cross_validate
from ._tables import default_threads

__all__ = [
    "select", "SelectionResult", "GeneSelector", "MidpointClassifier", "cross_validate", "CrossValidation", "RepeatedCrossValidation",
    "read_data", "write_data", "read_report", "DataFile", "default_threads",
]
