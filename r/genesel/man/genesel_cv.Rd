\name{genesel_cv}
\alias{genesel_cv}
\alias{print.genesel_cv}
\alias{as.data.frame.genesel_cv}
\alias{summary.genesel_cv}
\alias{print.summary.genesel_cv}
\alias{plot.genesel_cv}
\title{Honest errors: the whole selection cross-validated}
\description{
  For each fold the elimination is run again on the other samples only,
  and each held-out sample is classified with every recorded set of at
  most 99 genes by the midpoint rule trained on those samples. The figures
  are those of \code{genesel-tools cv} for the same folds.

  The honest figure comes first: the whole procedure's error, each fold
  taking the smallest set with the fewest errors in its own leave-one-out
  report, as a user of the report would. The size with the fewest honest
  errors is shown as what it is, the minimum of the honest curve, which is
  optimistic since it was picked after seeing the held-out samples.
}
\usage{
genesel_cv(x, y, folds = NULL, repeats = 1, seed = NULL, genes_in_rows = TRUE,
           positive = NULL, assay = NULL, threads = NULL, literal = FALSE,
           rename = FALSE, permutations = NULL)
\method{plot}{genesel_cv}(x, which = c("errors", "stability", "permutations"), main = NULL, ...)
\method{print}{genesel_cv}(x, ...)
\method{summary}{genesel_cv}(object, ...)
\method{print}{summary.genesel_cv}(x, ...)
\method{as.data.frame}{genesel_cv}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, y, genes_in_rows, positive, assay, literal, rename}{as for
    \code{\link{genesel_select}}; in the methods, the result.}
  \item{object}{a \code{genesel_cv} result.}
  \item{folds}{\code{NULL} for leave-one-out; a number K for K stratified
    folds (each class spread over the folds); a vector giving the fold of
    every sample (any values: the distinct ones, sorted, are folds 1, 2,
    ...), or a matrix of such columns, one plan per column (a result's
    \code{folds} runs the same plans again); or a list of the samples each
    fold holds out (as \code{caret::createFolds} gives them), which must
    hold out every sample once.}
  \item{repeats}{the number of stratified plans to run.}
  \item{seed}{the seed N (1 to 30268) of \code{genesel-tools cv --seed N}:
    the plans are the tool's deals for \code{--folds K --repeats R --seed N},
    drawn from its own generator seeded with N, 3 and 7, so R's random
    stream is neither used nor changed; \code{NULL} is seed 1, whose first
    plan is the deal of \code{--folds K}.}
  \item{threads}{worker threads, from 1 to 1024; \code{NULL} takes
    \code{GENESEL_THREADS} or else every core. The folds run side by side;
    the figures are the same for any number.}
  \item{permutations}{\code{NULL}, or N to run the whole procedure again
    on N permuted labellings, as \code{genesel-tools cv --permutations N
    --seed S} does: the labellings are drawn from the tool's generator
    seeded with \code{seed} (1 by default), each split as the real labels
    are (leave-one-out, or its own stratified folds), all their folds on
    the threads. Needs \code{folds = NULL} or \code{folds = K}.}
  \item{which}{the figure: \code{"errors"} (the honest curve against the
    report's, the whole procedure's error dashed, the spread over the
    repeats as a band, the curve's minimum circled), \code{"stability"}
    (Kuncheva's index of the folds' sets by size, the final set in red) or
    \code{"permutations"} (the permuted labellings' errors with the real
    labels' marked).}
  \item{main}{the figure's title; \code{NULL} for its own.}
  \item{row.names, optional}{as for \code{as.data.frame}.}
  \item{...}{unused, or passed on to the plot.}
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
  got while held out), \code{fold_sets} (per repeat, per fold, per judged
  size: the names of the genes the fold chose, best first),
  \code{fold_gene_numbers} (the same as row numbers), \code{report_sets}
  (per judged size, the genes chosen with every sample),
  \code{gene_names}, \code{leave_one_out}, \code{splitting} (how the
  folds were made), \code{samples}, \code{labels} and \code{call}.
  Beside the errors: \code{scores} (per repeat, samples by sizes: each
  held-out sample's distance from the midpoint, larger for more like the
  first class) and \code{procedure_scores}; \code{class_errors} (per
  size: the errors of each class, the balanced error rate and the AUC of
  the held-out distances, means over the repeats) and
  \code{procedure_class_errors} for the whole procedure, with its line
  \code{class_line}; \code{honest_lowest} and \code{honest_highest} (per
  size, the range over the repeats); \code{kuncheva} (per size, Kuncheva's
  index of every fold's set: 1 for the same genes in every fold, about 0 for
  no more overlap than chance); \code{final} (the position of the report's
  smallest set with the fewest errors) and \code{final_shares} (its genes
  with the share of the folds whose set of its size holds each); and
  \code{permutations} (\code{NULL}, or a list of \code{observed},
  \code{null_errors}, the permuted \code{labels} a column each,
  \code{seed}, \code{p_value} = (1 + the runs with at most the observed
  errors) / (N + 1), \code{quantiles} and \code{line}). The run on every
  sample is made once, however many plans there are. Errors are signalled
  as for \code{\link{genesel_select}}; an interrupt is honoured between
  passes and folds.

  \code{print} shows the whole procedure's error, then the minimum of the
  honest curve, the errors by class and the permutation test, then the
  errors by size (\code{as.data.frame}: size, honest, rate, report, the
  errors of each class, balanced_error, auc, the honest range and
  kuncheva); \code{summary} adds the sizes the
  folds chose and the genes they chose most often
  (\code{\link{genesel_frequencies}}); \code{\link{genesel_sets}} gives
  every fold's sets in long form.
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
cv <- genesel_cv(data$x[1:200, ], data$y, folds = 3, threads = 2)
cv
summary(cv)
head(genesel_frequencies(cv))
}
