# Failures reach the user as R conditions of class genesel_<kind>_error
# (kind: input, memory, fatal), all also of class genesel_error, with the
# one-line message the command line prints.
genesel_error <- function(message, kind = "input", call = NULL) {
  structure(
    class = c(paste0("genesel_", kind, "_error"), "genesel_error", "error", "condition"),
    list(message = message, call = call)
  )
}

refuse <- function(message, call = sys.call(-1)) {
  stop(genesel_error(paste0("genesel: ", message), "input", call))
}

# The C++ side returns list(error =, kind =) instead of raising, so that no
# R error ever jumps over C++ frames.
checked <- function(result, call = sys.call(-1)) {
  if (!is.null(result[["error", exact = TRUE]])) stop(genesel_error(result[["error"]], result[["kind"]], call))
  result
}

# 0 asks the library for GENESEL_THREADS, else every core.
thread_count <- function(threads) {
  if (is.null(threads)) return(0L)
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != round(threads) || threads < 1 || threads > 1024) {
    refuse("threads: must be a whole number from 1 to 1024, or NULL for GENESEL_THREADS or every core")
  }
  as.integer(threads)
}
