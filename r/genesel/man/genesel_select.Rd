\name{genesel_select}
\alias{genesel_select}
\alias{genesel}
\alias{print.genesel}
\alias{summary.genesel}
\alias{print.summary.genesel}
\alias{plot.genesel}
\alias{as.data.frame.genesel}
\title{Select genes by recursive elimination}
\description{
  Runs the selection of the \code{genesel} program: recursive elimination
  with a pseudo-inverse linear discriminant, keeping the best nine tenths
  of the genes in each pass, then leave-one-out judgement of every nested
  set of at most 99 genes. The figures and the report are those of the
  executable, bit for bit.
}
\usage{
genesel_select(x, y, genes_in_rows = TRUE, positive = NULL, assay = NULL,
               threads = NULL, literal = FALSE, rename = FALSE)
\method{print}{genesel}(x, ...)
\method{summary}{genesel}(object, ...)
\method{plot}{genesel}(x, main = "Leave-one-out errors by gene set size",
     xlab = "genes in the set (log scale)", ylab = "misclassified samples", ...)
\method{as.data.frame}{genesel}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x}{the expression values: a numeric matrix (dense, or a sparse
    matrix of the Matrix package, read as the dense table it stands for) or
    data.frame with \strong{genes in rows and samples in columns} (the
    Bioconductor convention; gene names as row names), an
    \code{ExpressionSet} (Biobase) or a \code{SummarizedExperiment}. For a
    \code{genesel} object in the methods, the result.}
  \item{y}{the classes of the samples: 0/1 numbers (1 is the first class
    of the report), logicals, a factor or character vector of two classes,
    or for an \code{ExpressionSet} or \code{SummarizedExperiment} the name
    of a column of its sample data.}
  \item{genes_in_rows}{\code{FALSE} when a matrix or data.frame has the
    samples in rows and the genes in columns.}
  \item{positive}{for two-class labels, the class coded as 1; by default
    the second level.}
  \item{assay}{for a \code{SummarizedExperiment}, the assay by name or
    number (default the first); one it does not have is refused as a
    \code{genesel_input_error}.}
  \item{threads}{worker threads, a whole number from 1 to 1024;
    \code{NULL} takes \code{GENESEL_THREADS} or else every core. The
    result is the same for any number.}
  \item{literal}{\code{TRUE} runs the literal algorithms on one thread
    (slower, same result).}
  \item{rename}{\code{TRUE} replaces whitespace in gene names with
    \code{_}, as \code{genesel-tools import --rename} does. By default a
    gene name that the report (or a data file) cannot hold as one word,
    such as \code{"CD33 antigen"}, an empty name or one with a NUL byte, is
    refused.}
  \item{object}{a \code{genesel} object.}
  \item{main, xlab, ylab}{plot titles.}
  \item{row.names, optional}{as for \code{as.data.frame}.}
  \item{...}{passed on to \code{plot}; unused elsewhere.}
}
\value{
  An object of class \code{genesel}, a list with
  \item{sizes}{the size schedule, from all genes down to 1;}
  \item{sets}{for each size, the names of the genes kept, best first;}
  \item{gene_numbers}{the same sets as row numbers of \code{x};}
  \item{errors}{the leave-one-out misclassifications of each set,
    \code{NA} for sets of more than 99 genes;}
  \item{report}{the report text, identical byte for byte to the report
    file the executable writes for the same data;}
  \item{best}{the position of the smallest set with the fewest errors;}
  \item{genes, samples, labels, classes, call}{the input's description.}
  \code{as.data.frame} gives one row per judged set (size, errors, genes
  best first separated by blanks), smallest first; \code{\link{genesel_sets}}
  the long form, one row per gene of each set; \code{plot} draws the
  errors against the set size on a log axis and marks the best set, with
  the legend in a corner that covers no point.
}
\section{Errors and interrupts}{
  Input the method cannot take, memory that runs out and any other failure
  of the computation are signalled as conditions of class
  \code{genesel_input_error}, \code{genesel_memory_error} or
  \code{genesel_fatal_error}, each also a \code{genesel_error}, with the
  one-line message of the command line, and name the call the user made.
  A memory error says what ran out and what to try. An interrupt is
  honoured between elimination passes and between judged sets.
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
fit <- genesel_select(data$x[1:300, ], data$y, threads = 1)
fit
head(as.data.frame(fit))
plot(fit)
}
