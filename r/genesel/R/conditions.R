# Failures reach the user as R conditions of class genesel_<kind>_error
# (kind: input, memory, fatal), all also of class genesel_error, with the
# one-line message the command line prints.
genesel_error <- function(message, kind = "input", call = NULL) {
  structure(
    class = c(paste0("genesel_", kind, "_error"), "genesel_error", "error", "condition"),
    list(message = message, call = call)
  )
}

# The call the user made: the outermost frame running a function of this
# package (genesel_cv(...), not the helper inside it that found the fault).
user_call <- function() {
  package <- topenv(environment(user_call))
  for (i in seq_len(sys.nframe())) {
    frame_env <- environment(sys.function(i))
    if (!is.null(frame_env) && identical(topenv(frame_env), package)) return(sys.call(i))
  }
  NULL
}

refuse <- function(message, call = user_call()) {
  stop(genesel_error(paste0("genesel: ", message), "input", call))
}

# The C++ side returns list(error =, kind =) instead of raising, so that no
# R error ever jumps over C++ frames.
checked <- function(result, call = user_call()) {
  if (!is.null(result[["error", exact = TRUE]])) stop(genesel_error(result[["error"]], result[["kind"]], call))
  result
}

# A value as a message shows it: short, on one line.
shown <- function(value) {
  text <- paste(deparse(value, width.cutoff = 60L, nlines = 1L), collapse = "")
  if (nchar(text) > 40L) paste0(substr(text, 1L, 40L), "...") else text
}

# 0 asks the library for GENESEL_THREADS, else every core. The bound is the
# program's and the Python package's.
thread_count <- function(threads) {
  if (is.null(threads)) return(0L)
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != round(threads) || threads < 1 || threads > 1024) {
    refuse(sprintf("threads: must be a whole number from 1 to 1024, or NULL for the default; not %s", shown(threads)))
  }
  as.integer(threads)
}
