# predict(), the errors by class, the permutation test, the stability and
# plot() of a cv result, each against genesel-tools or a direct count.

auc_by_pairs <- function(labels, scores) {
  ones <- scores[labels == 1L]
  zeros <- scores[labels == 0L]
  (sum(outer(ones, zeros, `>`)) + 0.5 * sum(outer(ones, zeros, `==`))) / (length(ones) * length(zeros))
}

write_data <- function(path, x, y) {
  lines <- c("part of the example", sprintf("%d %d", nrow(x), ncol(x)), paste("labels", paste(y, collapse = " ")),
             paste(rownames(x), apply(x, 1L, function(v) paste(sprintf("%.17g", v), collapse = " "))))
  writeLines(lines, path)
}

test_that("predict() gives genesel-tools predict's classes and scores, for a matrix and the Bioconductor classes", {
  binary <- tools_binary()
  data <- genesel_read(extdata("golub.txt"))
  x <- data$x[1:500, ]
  train <- which(seq_len(38) %% 4 != 1L)
  dir <- tempfile("predict")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write_data(file.path(dir, "train.txt"), x[, train], data$y[train])
  write_data(file.path(dir, "new.txt"), x[, -train], data$y[-train])
  fit <- genesel_select(x[, train], data$y[train], threads = 2)
  for (size in list(NULL, 9)) {
    args <- c("predict", file.path(dir, "train.txt"), file.path(dir, "new.txt"), "--format", "tsv",
              if (!is.null(size)) c("--size", size))
    tool <- utils::read.delim(text = system2(binary, args, stdout = TRUE), colClasses = c(name = "character"))
    mine <- predict(fit, x[, -train], size = size)
    expect_identical(mine$label, tool$class)
    expect_identical(mine$score, tool$score)
    expect_identical(mine$distance, tool$distance)
    expect_identical(mine$label, as.integer(mine$distance >= 0))
  }
  # A cohort with its genes in another order and a gene more.
  shuffled <- rbind(extra = 1, x[rev(seq_len(nrow(x))), -train])
  expect_identical(predict(fit, shuffled)$score, predict(fit, x[, -train])$score)
  skip_if_not_installed("Biobase")
  eset <- Biobase::ExpressionSet(x[, -train])
  expect_identical(predict(fit, eset)$distance, predict(fit, x[, -train])$distance)
  skip_if_not_installed("SummarizedExperiment")
  se <- SummarizedExperiment::SummarizedExperiment(assays = list(counts = x[, -train]))
  expect_identical(predict(fit, se)$distance, predict(fit, x[, -train])$distance)
  lacking <- x[-match(fit$sets[[fit$best]][1], rownames(x)), -train]
  expect_error(predict(fit, lacking), "lacks 1 of the .* genes of the set", class = "genesel_input_error")
  expect_error(predict(fit, x[, -train], size = 10), "size: 10 is not a judged set size", class = "genesel_input_error")
})

test_that("the errors by class and the AUC agree with the held-out samples", {
  d <- small_table()
  cv <- genesel_cv(d$x, d$y, threads = 2)
  for (p in seq_along(cv$sizes)) {
    scores <- cv$scores[[1]][, p]
    classes <- cv$predictions[[1]][, p]
    expect_equal(cv$class_errors$auc[p], auc_by_pairs(d$y, scores), tolerance = 1e-15)
    expect_identical(cv$class_errors$class1_errors[p], as.numeric(sum(classes != d$y & d$y == 1L)))
    expect_identical(classes, as.integer(scores >= 0))
  }
  expect_equal(cv$procedure_class_errors$auc, auc_by_pairs(d$y, cv$procedure_scores[[1]]), tolerance = 1e-15)
  expect_output(print(cv), "whole procedure by class: ")
  expect_true(all(c("auc", "balanced_error", "kuncheva") %in% names(as.data.frame(cv))))
})

test_that("the permutation test is genesel-tools cv --permutations, and its p-value the count", {
  binary <- tools_binary()
  d <- small_table(genes = 30)
  dir <- tempfile("perm")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  write_data(file.path(dir, "data.txt"), d$x, d$y)
  for (folds in list(NULL, 3)) {
    cv <- genesel_cv(d$x, d$y, folds = folds, permutations = 5, seed = 2, threads = 3)
    args <- c("cv", "--quiet", "--permutations", "5", "--seed", "2", if (!is.null(folds)) c("--folds", folds),
              "--format", "tsv", "--table", "permutations", file.path(dir, "data.txt"))
    tool <- utils::read.delim(text = system2(binary, args, stdout = TRUE), colClasses = c(labels = "character"))
    expect_identical(cv$permutations$null_errors, as.numeric(tool$errors))
    expect_identical(apply(cv$permutations$labels, 2L, paste, collapse = ""), tool$labels)
    observed <- mean(cv$procedure_errors)
    expect_identical(cv$permutations$p_value, (1 + sum(tool$errors <= observed)) / 6)
    expect_output(print(cv), "permutations: p = ")
  }
  expect_error(genesel_cv(d$x, d$y, folds = rep(1:3, 4), permutations = 2), "permutations: need folds = NULL",
               class = "genesel_input_error")
})

test_that("Kuncheva's index and the final set's shares count the folds' sets", {
  d <- small_table()
  cv <- genesel_cv(d$x, d$y, folds = 3, repeats = 2, seed = 3, threads = 2)
  sets <- unlist(cv$fold_sets, recursive = FALSE)
  p <- 2L
  k <- cv$sizes[p]
  n <- nrow(d$x)
  pairs <- combn(length(sets), 2L)
  shared <- apply(pairs, 2L, function(ij) length(intersect(sets[[ij[1]]][[p]], sets[[ij[2]]][[p]])))
  expect_equal(cv$kuncheva[p], mean((shared - k^2 / n) / (k - k^2 / n)), tolerance = 1e-12)
  final <- cv$final_shares
  expect_identical(final$gene, cv$report_sets[[cv$final]])
  expect_identical(final$folds, vapply(final$gene, function(g) sum(vapply(sets, function(s) g %in% s[[cv$final]], TRUE)), 1L,
                                       USE.NAMES = FALSE))
})

test_that("plot() draws each figure of a cv result", {
  d <- small_table()
  cv <- genesel_cv(d$x, d$y, folds = 3, repeats = 2, permutations = 3, threads = 2)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (which in c("errors", "stability", "permutations")) expect_identical(plot(cv, which = which), cv)
  expect_error(plot(genesel_cv(d$x, d$y, threads = 2), which = "permutations"), "has no permutation test")
})
