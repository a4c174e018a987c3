extdata <- function(...) system.file("extdata", ..., package = "genesel", mustWork = TRUE)

reference_report <- function(case) {
  path <- extdata("expected", case, "report.txt")
  readChar(path, file.size(path), useBytes = TRUE)
}

# A small table whose classes differ in the first genes, for the quick cases.
small_table <- function(genes = 40, samples = 12) {
  set.seed(11)
  x <- matrix(rnorm(genes * samples), genes, samples,
              dimnames = list(sprintf("g%02d", seq_len(genes)), NULL))
  y <- rep(c(1L, 0L), length.out = samples)
  x[1:3, y == 1L] <- x[1:3, y == 1L] + 2
  list(x = x, y = y)
}

# genesel-tools, when the make target says where it is.
tools_binary <- function() {
  path <- Sys.getenv("GENESEL_TOOLS_BINARY")
  if (!nzchar(path) || !file.exists(path)) skip("GENESEL_TOOLS_BINARY does not name genesel-tools")
  path
}

# The table with gene g renamed.
named <- function(x, g, name) {
  rownames(x)[g] <- name
  x
}
