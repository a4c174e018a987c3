genesel_cv <- function(x, y, folds = NULL, repeats = 1, seed = NULL, genes_in_rows = TRUE,
                       positive = NULL, assay = NULL, threads = NULL, literal = FALSE, rename = FALSE,
                       permutations = NULL) {
  call <- match.call()
  input <- as_genesel_input(x, y, genes_in_rows, positive, assay, rename)
  S <- ncol(input$x)
  if (!is.numeric(repeats) || length(repeats) != 1L || is.na(repeats) || repeats < 1 || repeats != round(repeats)) {
    refuse(sprintf("repeats: must be a whole number of at least 1, not %s", shown(repeats)))
  }
  count <- permutation_count(permutations)
  # With permutations and leave-one-out the seed is the permutations' alone.
  plans <- fold_plans(input$y, folds, as.integer(repeats), if (count > 0L && is.null(folds)) NULL else seed)
  permutation_seed <- if (is.null(seed)) 1L else checked_seed(seed)
  if (count > 0L && !plans$leave_one_out && is.null(plans$stratified)) {
    refuse("permutations: need folds = NULL or folds = K, whose splits can be made again for each permuted labelling; given folds cannot be")
  }
  # The run on every sample once, then every fold of every plan, and of
  # every permuted labelling's plans.
  found <- checked(.cv_cpp(input$x, input$y, plans$fold_of, thread_count(threads), isTRUE(literal), count, permutation_seed,
                           if (plans$leave_one_out) 0L else as.integer(if (is.null(plans$stratified)) 0L else plans$stratified),
                           permutation_seed))
  runs <- found$runs
  sizes <- found$sizes
  honest <- matrix(vapply(runs, `[[`, integer(length(sizes)), "honest_errors"), ncol = length(runs))
  # The means and the curve's minimum, as genesel-tools cv sums up repeats.
  mean_errors <- found$mean_honest_errors
  names_of <- function(sets) lapply(sets, function(genes) input$names[genes])
  structure(list(
    sizes = sizes,
    honest_errors = if (ncol(honest) == 1L) honest[, 1] else honest,
    mean_honest_errors = mean_errors,
    rate = mean_errors / S,
    report_errors = found$report_errors,
    # The smallest size with the fewest honest errors, summed over the
    # repeats: the minimum of the honest curve.
    chosen = found$chosen,
    procedure_errors = vapply(runs, `[[`, integer(1), "procedure_errors"),
    fold_chosen_sizes = lapply(runs, `[[`, "fold_chosen_sizes"),
    folds = plans$fold_of,
    predictions = lapply(runs, function(run) {
      p <- run$predictions
      colnames(p) <- sizes
      p
    }),
    fold_sets = lapply(runs, function(run) lapply(run$fold_sets, names_of)),
    fold_gene_numbers = lapply(runs, `[[`, "fold_sets"),
    report_sets = names_of(found$report_sets),
    gene_names = input$names,
    leave_one_out = plans$leave_one_out,
    splitting = plans$splitting,
    samples = S,
    labels = as.vector(input$y),
    # The held-out samples' distances from the midpoint (samples by sizes,
    # a matrix per repeat), and the whole procedure's.
    scores = lapply(runs, function(run) {
      p <- run$scores
      colnames(p) <- sizes
      p
    }),
    procedure_scores = lapply(runs, `[[`, "procedure_scores"),
    class_errors = as.data.frame(found$findings$class_errors),
    procedure_class_errors = found$findings$procedure_class_errors,
    class_line = found$findings$class_line,
    honest_lowest = apply(honest, 1L, min),
    honest_highest = apply(honest, 1L, max),
    kuncheva = found$findings$kuncheva,
    final = found$findings$final,
    final_shares = data.frame(rank = seq_along(found$findings$final_genes), gene = input$names[found$findings$final_genes],
                              folds = found$findings$final_folds,
                              share = found$findings$final_folds / sum(vapply(runs, function(r) length(r$fold_sets), 1L)),
                              stringsAsFactors = FALSE),
    permutations = found$findings$permutations,
    call = call
  ), class = "genesel_cv")
}

# The number of permutations: NULL for none.
permutation_count <- function(permutations) {
  if (is.null(permutations)) return(0L)
  if (!is.numeric(permutations) || length(permutations) != 1L || is.na(permutations) || permutations != round(permutations) ||
      permutations < 1 || permutations > 100000) {
    refuse(sprintf("permutations: must be a whole number from 1 to 100000, or NULL for none; not %s", shown(permutations)))
  }
  as.integer(permutations)
}

checked_seed <- function(seed) {
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != round(seed) || seed < 1 || seed > 30268) {
    refuse("seed: must be a whole number from 1 to 30268, as genesel-tools cv --seed takes it")
  }
  as.integer(seed)
}

# The plans of folds, one column (the fold 1..K of samples 1..S) per repeat,
# with a word on how they were made. Leave-one-out has a single plan. K
# stratified folds: the deals of genesel-tools cv --folds K --repeats R
# --seed N, drawn one after another from the tool's generator seeded with
# N, 3 and 7 (N = 1 by default, whose first deal is the plain --folds K).
# Given folds: a vector of S values, a matrix of such columns (as a result's
# folds), or a list of the samples each fold holds out.
fold_plans <- function(labels, folds, repeats, seed) {
  S <- length(labels)
  drawn <- repeats > 1L || !is.null(seed)
  plan <- function(fold_of, splitting, leave_one_out = FALSE) {
    list(fold_of = fold_of, splitting = splitting, leave_one_out = leave_one_out)
  }
  if (is.null(folds) || (is.numeric(folds) && length(folds) == 1L && !is.na(folds) && folds == S && !drawn)) {
    if (drawn) refuse("repeats, seed: leave-one-out has a single plan; give folds = K for repeated folds")
    return(plan(matrix(seq_len(S), ncol = 1L), sprintf("leave-one-out, %d folds", S), TRUE))
  }
  given <- is.list(folds) || is.matrix(folds) || (length(folds) == S && S > 1L)
  if (given) {
    if (drawn) refuse("repeats, seed: are for folds = K; given folds are split as they are")
    fold_of <- if (is.list(folds)) held_out_lists(folds, S) else given_fold_vectors(folds, S)
    K <- apply(fold_of, 2L, max)
    splitting <- if (length(unique(K)) == 1L) sprintf("%d folds as given", K[1]) else "folds as given"
    if (ncol(fold_of) > 1L) splitting <- sprintf("%s, %d repeats", splitting, ncol(fold_of))
    return(plan(fold_of, splitting, ncol(fold_of) == 1L && K[1] == S))
  }
  if (!is.numeric(folds) || length(folds) != 1L || is.na(folds) || folds != round(folds) || folds < 2) {
    refuse(sprintf("folds: must be NULL (leave-one-out), a whole number K of at least 2, a fold for each of the %d samples, or a list of the samples each fold holds out; not %s",
                   S, shown(folds)))
  }
  if (is.null(seed)) seed <- 1L
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != round(seed) || seed < 1 || seed > 30268) {
    refuse("seed: must be a whole number from 1 to 30268, as genesel-tools cv --seed takes it")
  }
  dealt <- checked(.repeated_folds_cpp(labels, as.integer(folds), repeats, as.integer(seed)))
  splitting <- sprintf("%d stratified folds", as.integer(folds))
  if (repeats > 1L) splitting <- sprintf("%s, %d repeats", splitting, repeats)
  stratified <- plan(dealt$fold_of, splitting)
  stratified$stratified <- as.integer(folds)
  stratified
}

# Fold vectors (one, or the columns of a matrix) as folds 1..K: the distinct
# values, sorted, in turn.
given_fold_vectors <- function(folds, S) {
  columns <- if (is.matrix(folds)) folds else matrix(folds, ncol = 1L)
  if (nrow(columns) != S) refuse(sprintf("folds: a fold matrix needs a row for each of the %d samples, not %d", S, nrow(columns)))
  if (anyNA(columns)) refuse("folds: a sample has no fold (NA)")
  fold_of <- apply(columns, 2L, function(column) as.integer(factor(column)))
  fold_of <- matrix(fold_of, nrow = S)
  if (any(apply(fold_of, 2L, max) < 2L)) refuse("folds: the samples are all in one fold")
  fold_of
}

# A list of the samples each fold holds out (as caret's createFolds gives
# them), which must hold out every sample once.
held_out_lists <- function(folds, S) {
  fold_of <- integer(S)
  for (k in seq_along(folds)) {
    held <- folds[[k]]
    if (!is.numeric(held) || !length(held) || anyNA(held) || any(held != round(held)) || any(held < 1 | held > S)) {
      refuse(sprintf("folds: fold %d of the list must hold sample numbers from 1 to %d", k, S))
    }
    again <- held[fold_of[held] != 0L | duplicated(held)]
    if (length(again)) refuse(sprintf("folds: sample %d is held out by more than one fold of the list", again[1]))
    fold_of[held] <- k
  }
  if (any(fold_of == 0L)) {
    refuse(sprintf("folds: the list holds out no fold for sample %d; every sample must be held out once", which(fold_of == 0L)[1]))
  }
  if (length(folds) < 2L) refuse("folds: the samples are all in one fold")
  matrix(fold_of, ncol = 1L)
}

# The whole procedure's line and the curve minimum's, as genesel-tools cv
# words them.
cv_lines <- function(x) {
  honest <- matrix(x$honest_errors, nrow = length(x$sizes))
  .cv_lines_cpp(x$sizes, honest, x$procedure_errors, x$fold_chosen_sizes, x$samples)
}

print.genesel_cv <- function(x, ...) {
  cat(sprintf("genesel_cv: %d samples, %s\n", x$samples, x$splitting))
  cat(cv_lines(x), sep = "\n")
  cat(finding_lines(x), sep = "\n")
  print(as.data.frame(x), row.names = FALSE, right = FALSE)
  invisible(x)
}

# The whole procedure's errors by class, and the permutation test when it ran.
finding_lines <- function(x) c(x$class_line, if (!is.null(x$permutations)) x$permutations$line)

summary.genesel_cv <- function(object, ...) {
  structure(list(lines = cv_lines(object), findings = finding_lines(object), splitting = object$splitting, samples = object$samples,
                 fold_sizes = unlist(object$fold_chosen_sizes), table = as.data.frame(object),
                 genes = first_rows(genesel_frequencies(object), 10L), size = object$sizes[object$chosen]),
            class = "summary.genesel_cv")
}

print.summary.genesel_cv <- function(x, ...) {
  cat(sprintf("genesel_cv: %d samples, %s\n", x$samples, x$splitting))
  cat(x$lines[1], "\n", sep = "")
  cat(.fold_sizes_line_cpp(x$fold_sizes), "\n", sep = "")
  cat(x$lines[2], "\n", sep = "")
  cat(x$findings, sep = "\n")
  cat("\nerrors by set size (honest: the selection repeated in every fold; report: leave-one-out on every sample)\n")
  print(x$table, row.names = FALSE, right = FALSE)
  cat(sprintf("\ngenes the folds chose most often for their %d-gene sets\n", x$size))
  print(x$genes, row.names = FALSE, right = FALSE)
  invisible(x)
}

first_rows <- function(frame, n) frame[seq_len(min(n, nrow(frame))), , drop = FALSE]

as.data.frame.genesel_cv <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(size = x$sizes, honest = x$mean_honest_errors, rate = round(x$rate, 4),
             report = x$report_errors, x$class_errors, honest_lowest = x$honest_lowest,
             honest_highest = x$honest_highest, kuncheva = x$kuncheva, row.names = row.names)
}

# Every fold's sets in long form.
genesel_sets.genesel_cv <- function(x, ...) {
  rows <- list()
  for (r in seq_along(x$fold_sets)) {
    for (f in seq_along(x$fold_sets[[r]])) {
      sets <- x$fold_sets[[r]][[f]]
      rows[[length(rows) + 1L]] <- data.frame(
        repetition = r, fold = f, size = rep(x$sizes, x$sizes), rank = unlist(lapply(x$sizes, seq_len)),
        gene = unlist(sets), stringsAsFactors = FALSE)
    }
  }
  do.call(rbind, rows)
}

genesel_frequencies <- function(x, size = NULL) {
  if (!inherits(x, "genesel_cv")) refuse("x: must be a result of genesel_cv")
  if (is.null(size)) size <- x$sizes[x$chosen]
  p <- match(size, x$sizes)
  if (length(size) != 1L || is.na(p)) {
    refuse(sprintf("size: %s is not a judged set size (they are %s)", shown(size), paste(x$sizes, collapse = ", ")))
  }
  sets <- unlist(lapply(x$fold_gene_numbers, function(run) lapply(run, `[[`, p)), recursive = FALSE)
  tally <- .tally_cpp(sets, length(x$gene_names))
  genes <- x$gene_names[tally$gene]
  data.frame(rank = seq_along(genes), gene = genes, folds = tally$folds, share = tally$folds / length(sets),
             report = genes %in% x$report_sets[[p]], stringsAsFactors = FALSE)
}
