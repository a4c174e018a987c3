\name{genesel_sets}
\alias{genesel_sets}
\alias{genesel_sets.genesel}
\alias{genesel_sets.genesel_cv}
\alias{genesel_frequencies}
\title{Gene sets in long form, and how often the folds chose each gene}
\description{
  \code{genesel_sets} gives a selection's sets, or every fold's sets of a
  cross-validation, as one row per gene of each set. \code{genesel_frequencies}
  counts how many folds of a cross-validation chose each gene for their
  sets of one size, in the order of the genes section of
  \code{genesel-tools cv}.
}
\usage{
genesel_sets(x, ...)
\method{genesel_sets}{genesel}(x, all = FALSE, ...)
\method{genesel_sets}{genesel_cv}(x, ...)
genesel_frequencies(x, size = NULL)
}
\arguments{
  \item{x}{a result of \code{\link{genesel_select}} or (for both
    functions) of \code{\link{genesel_cv}}.}
  \item{all}{\code{TRUE} for every set of the schedule, the sets of more
    than 99 genes too (their \code{errors} are \code{NA}); by default the
    judged sets only.}
  \item{size}{the set size; by default the minimum of the honest curve
    (the smallest size with the fewest honest errors).}
  \item{...}{unused.}
}
\value{
  For a selection, a data.frame with columns \code{size}, \code{errors}
  (the set's leave-one-out errors), \code{rank} (1 for the best gene) and
  \code{gene}, smallest set first. For a cross-validation, a data.frame
  with columns \code{repetition}, \code{fold}, \code{size}, \code{rank} and
  \code{gene}.

  \code{genesel_frequencies} gives a data.frame with columns \code{rank},
  \code{gene}, \code{folds} (how many folds of all repeats chose the gene),
  \code{share} (that count over the number of folds) and \code{report}
  (whether the set chosen with every sample has it), the genes chosen by
  most folds first, then by their mean place in those sets.
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
fit <- genesel_select(data$x[1:200, ], data$y, threads = 2)
head(genesel_sets(fit))
cv <- genesel_cv(data$x[1:200, ], data$y, folds = 3, threads = 2)
head(genesel_sets(cv))
genesel_frequencies(cv, size = 3)
}
