\name{predict.genesel}
\alias{predict.genesel}
\title{Classify a new cohort with a set of the fit}
\description{
  The samples of an independent cohort (a validation cohort) classified by
  the midpoint rule trained on the fit's samples with one of its gene sets:
  a sample is put in the first class when its score on the discriminant is
  at least the midpoint of the two class-mean scores. The genes are matched
  by name; the cohort must have every gene of the set, and its other genes
  are ignored. The figures are those of \code{genesel-tools predict} and of
  the Python package's Pipeline trained on the same samples.
}
\usage{
\method{predict}{genesel}(object, newdata, size = NULL, genes_in_rows = TRUE, assay = NULL, ...)
}
\arguments{
  \item{object}{a result of \code{\link{genesel_select}}.}
  \item{newdata}{the cohort: a numeric matrix with gene names as row names
    (genes in rows unless \code{genes_in_rows = FALSE}), an
    \code{ExpressionSet} or a \code{SummarizedExperiment}.}
  \item{size}{the set of this many genes, one of the judged sizes;
    \code{NULL} for the smallest with the fewest leave-one-out errors.}
  \item{genes_in_rows}{for a matrix: whether the genes are its rows.}
  \item{assay}{for a \code{SummarizedExperiment}: the assay, by name or
    number (default the first).}
  \item{...}{unused.}
}
\value{
  A data frame with a row per sample: \code{sample} (the column name),
  \code{class} (the class name), \code{label} (1 or 0), \code{score} (the
  sample's score on the discriminant), \code{midpoint} and \code{distance}
  (score minus midpoint: at least 0 for the first class, larger for more
  like it, so that it ranks the samples for an ROC curve).
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
train <- seq(1, 38, by = 2)
fit <- genesel_select(data$x[1:300, train], data$y[train], threads = 2)
predicted <- predict(fit, data$x[, -train])
table(predicted$label, data$y[-train])
}
