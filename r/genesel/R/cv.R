genesel_cv <- function(x, y, folds = NULL, repeats = 1, seed = NULL, genes_in_rows = TRUE,
                       positive = NULL, assay = NULL, threads = NULL, literal = FALSE) {
  call <- match.call()
  input <- as_genesel_input(x, y, genes_in_rows, positive, assay)
  S <- ncol(input$x)
  if (!is.numeric(repeats) || length(repeats) != 1L || is.na(repeats) || repeats < 1 || repeats != round(repeats)) {
    refuse("repeats: must be a whole number of at least 1")
  }
  plans <- fold_plans(input$y, folds, as.integer(repeats), seed)
  runs <- lapply(seq_len(ncol(plans)), function(r) {
    checked(.cv_cpp(input$x, input$y, plans[, r], thread_count(threads), isTRUE(literal)), call)
  })
  honest <- vapply(runs, `[[`, integer(length(runs[[1]]$sizes)), "honest_errors")
  honest <- matrix(honest, ncol = length(runs))
  sizes <- runs[[1]]$sizes
  mean_errors <- rowMeans(honest)
  chosen <- which(mean_errors == min(mean_errors))[1]
  structure(list(
    sizes = sizes,
    honest_errors = if (ncol(honest) == 1L) honest[, 1] else honest,
    mean_honest_errors = mean_errors,
    rate = mean_errors / S,
    report_errors = runs[[1]]$report_errors,
    chosen = chosen,
    procedure_errors = vapply(runs, `[[`, integer(1), "procedure_errors"),
    fold_chosen_sizes = lapply(runs, `[[`, "fold_chosen_sizes"),
    folds = plans,
    predictions = lapply(runs, function(run) {
      p <- run$predictions
      colnames(p) <- sizes
      p
    }),
    leave_one_out = is.null(folds) || (length(folds) == 1L && folds == S),
    samples = S,
    call = call
  ), class = "genesel_cv")
}

# One column of folds (1..K for samples 1..S) per repeat. Leave-one-out has a
# single plan. K stratified folds: the deals of genesel-tools cv --folds K
# --repeats R --seed N, drawn one after another from the tool's generator
# seeded with N, 3 and 7 (N = 1 by default, whose first deal is the plain
# --folds K). A vector of S values: those folds.
fold_plans <- function(labels, folds, repeats, seed) {
  S <- length(labels)
  if (is.null(folds) || (length(folds) == 1L && is.numeric(folds) && folds == S)) {
    if (repeats > 1L) refuse("repeats: leave-one-out has a single plan; give folds = K for repeated folds")
    return(matrix(seq_len(S), ncol = 1L))
  }
  if (length(folds) == S && S > 1L) {
    if (anyNA(folds)) refuse("folds: a sample has no fold (NA)")
    plan <- as.integer(factor(folds))
    if (max(plan) < 2L) refuse("folds: the samples are all in one fold")
    return(matrix(plan, ncol = 1L))
  }
  if (!is.numeric(folds) || length(folds) != 1L || is.na(folds) || folds != round(folds) || folds < 2) {
    refuse(sprintf("folds: must be NULL (leave-one-out), a whole number K of at least 2, or a fold for each of the %d samples", S))
  }
  if (is.null(seed)) seed <- 1L
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != round(seed) || seed < 1 || seed > 30268) {
    refuse("seed: must be a whole number from 1 to 30268, as genesel-tools cv --seed takes it")
  }
  dealt <- .repeated_folds_cpp(labels, as.integer(folds), repeats, as.integer(seed))
  # The tool's message, in the words of this function's arguments.
  if (!is.null(dealt[["error", exact = TRUE]])) {
    dealt$error <- sub("(no --folds)", "(folds = NULL)", sub("--folds ", "folds = ", dealt$error, fixed = TRUE), fixed = TRUE)
  }
  checked(dealt)$fold_of
}

print.genesel_cv <- function(x, ...) {
  kind <- if (x$leave_one_out) "leave-one-out" else sprintf("%d stratified folds", max(x$folds))
  cat(sprintf("genesel_cv: %d samples, %s%s\n", x$samples, kind,
              if (ncol(x$folds) > 1L) sprintf(", %d repeats", ncol(x$folds)) else ""))
  cat(sprintf("chosen size: %d %s, the smallest set with the fewest honest errors (%s of %d)\n",
              x$sizes[x$chosen], if (x$sizes[x$chosen] == 1) "gene" else "genes",
              format(x$mean_honest_errors[x$chosen]), x$samples))
  print(as.data.frame(x), row.names = FALSE, right = FALSE)
  invisible(x)
}

as.data.frame.genesel_cv <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(size = x$sizes, honest = x$mean_honest_errors, rate = round(x$rate, 4),
             report = x$report_errors, row.names = row.names)
}
