\name{genesel_read}
\alias{genesel_read}
\title{Read a genesel data file}
\description{
  Reads a data file in the format of the \code{genesel} program (a caption
  line, the gene and sample counts, a caption and the labels, then one
  record per gene: its name and its values) with the program's own reader,
  so that every value is the double the executable computes with.
}
\usage{
genesel_read(file, threads = NULL)
}
\arguments{
  \item{file}{the data file's name.}
  \item{threads}{threads for reading a large file; \code{NULL} takes
    \code{GENESEL_THREADS} or else every core.}
}
\value{
  A list with \code{x}, the values as a matrix with genes in rows (gene
  names as row names), and \code{y}, the 0/1 labels. A file that cannot be
  read signals a \code{genesel_input_error} with the program's message.
}
\examples{
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
dim(data$x)
table(data$y)
}
