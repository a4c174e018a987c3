\name{genesel_cv}
\alias{genesel_cv}
\alias{print.genesel_cv}
\alias{as.data.frame.genesel_cv}
\title{Honest errors: the whole selection cross-validated}
\description{
  For each fold the elimination is run again on the other samples only,
  and each held-out sample is classified with every recorded set of at
  most 99 genes by the midpoint rule trained on those samples. The figures
  are those of \code{genesel-tools cv} for the same folds.
}
\usage{
genesel_cv(x, y, folds = NULL, repeats = 1, seed = NULL, genes_in_rows = TRUE,
           positive = NULL, assay = NULL, threads = NULL, literal = FALSE)
\method{print}{genesel_cv}(x, ...)
\method{as.data.frame}{genesel_cv}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, y, genes_in_rows, positive, assay, literal}{as for
    \code{\link{genesel_select}}; in the methods, the result.}
  \item{folds}{\code{NULL} for leave-one-out; a number K for K stratified
    folds (each class spread over the folds); or a vector giving the fold
    of every sample.}
  \item{repeats}{the number of stratified plans to run.}
  \item{seed}{the seed N (1 to 30268) of \code{genesel-tools cv --seed N}:
    the plans are the tool's deals for \code{--folds K --repeats R --seed N},
    drawn from its own generator seeded with N, 3 and 7, so R's random
    stream is neither used nor changed; \code{NULL} is seed 1, whose first
    plan is the deal of \code{--folds K}.}
  \item{threads}{worker threads; \code{NULL} takes \code{GENESEL_THREADS}
    or else every core. The folds run side by side; the figures are the
    same for any number.}
  \item{row.names, optional}{as for \code{as.data.frame}.}
  \item{...}{unused.}
}
\value{
  An object of class \code{genesel_cv}, a list with \code{sizes} (the
  judged set sizes, smallest first), \code{honest_errors} (per size, or a
  matrix of sizes by repeats), \code{mean_honest_errors}, \code{rate},
  \code{procedure_errors} (per repeat, the whole procedure's error: each
  fold takes the smallest set with the fewest errors in its own
  leave-one-out report and classifies its held-out samples with it),
  \code{fold_chosen_sizes} (per repeat, the size each fold took),
  \code{report_errors} (the optimistic leave-one-out errors of the sets
  chosen with every sample), \code{chosen} (the position of the smallest
  size with the fewest honest errors), \code{folds} (samples by repeats),
  \code{predictions} (per repeat, samples by sizes: the class each sample
  got while held out), \code{leave_one_out}, \code{samples} and
  \code{call}. Errors are signalled as for \code{\link{genesel_select}};
  an interrupt is honoured between passes and folds.
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
cv <- genesel_cv(data$x[1:200, ], data$y, folds = 3, threads = 2)
cv
}
