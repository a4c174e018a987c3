# The honest errors against genesel-tools cv run on the same data file.
tools_errors <- function(binary, data_file, folds = NULL, extra = character()) {
  dir <- tempfile("cv")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  file.copy(data_file, file.path(dir, "data.txt"))
  writeLines(c("parameters of the run", "data.txt report.txt"), file.path(dir, "parameter.txt"))
  args <- c("cv", "--quiet", "--threads", "4", if (!is.null(folds)) c("--folds", folds), extra, file.path(dir, "parameter.txt"))
  out <- system2(binary, args, stdout = TRUE)
  start <- grep("^# errors by set size", out) + 2
  rows <- out[start:(grep("^$", out[start:length(out)])[1] + start - 2)]
  fields <- strsplit(rows, " +")
  whole <- strsplit(gsub(",", "", out[grep("^whole procedure: ", out)]), " +")[[1]]
  list(size = as.integer(vapply(fields, `[`, "", 1)), honest = vapply(fields, `[`, "", 2),
       report = as.integer(vapply(fields, `[`, "", 4)), whole = whole,
       fold_lines = out[grep("^# predictions", out) + 1 + seq_len(38)])
}

test_that("the honest errors equal genesel-tools cv for the same folds", {
  binary <- tools_binary()
  file <- extdata("golub.txt")
  data <- genesel_read(file)
  keep <- 1:400 # a quicker table: the first 400 genes
  small <- tempfile(fileext = ".txt")
  lines <- readLines(file)
  writeLines(c(lines[1], "400 38", lines[3], lines[3 + keep]), small)
  on.exit(unlink(small))
  for (folds in list(NULL, 5)) {
    expected <- tools_errors(binary, small, folds)
    cv <- genesel_cv(data$x[keep, ], data$y, folds = folds, threads = 3)
    expect_identical(cv$sizes, expected$size)
    expect_identical(cv$honest_errors, as.integer(expected$honest), label = paste("folds", format(folds)))
    expect_identical(cv$report_errors, expected$report)
    # "whole procedure: N of S misclassified ...": the size chosen in each fold.
    expect_identical(cv$procedure_errors, as.integer(expected$whole[3]))
    # The folds themselves: the tool's fold column of its predictions.
    tool_folds <- as.integer(vapply(strsplit(expected$fold_lines, " +"), `[`, "", 2))
    expect_identical(as.vector(cv$folds[, 1]), tool_folds)
  }
})

test_that("repeated folds with a seed are genesel-tools cv --repeats --seed", {
  binary <- tools_binary()
  file <- extdata("golub.txt")
  data <- genesel_read(file)
  keep <- 1:300
  small <- tempfile(fileext = ".txt")
  lines <- readLines(file)
  writeLines(c(lines[1], "300 38", lines[3], lines[3 + keep]), small)
  on.exit(unlink(small))
  expected <- tools_errors(binary, small, 4, c("--repeats", "3", "--seed", "2"))
  cv <- genesel_cv(data$x[keep, ], data$y, folds = 4, repeats = 3, seed = 2, threads = 3)
  expect_identical(sprintf("%.2f", cv$mean_honest_errors), expected$honest)
  # "whole procedure: mean M of S misclassified (R) sd D from A to B over 3 repeats"
  expect_identical(sprintf("%.2f", mean(cv$procedure_errors)), expected$whole[4])
  expect_identical(sprintf("%.2f", sd(cv$procedure_errors)), expected$whole[10])
  expect_identical(range(cv$procedure_errors), as.integer(expected$whole[c(12, 14)]))
})

test_that("honest errors do not depend on threads or the path, and agree with a by-hand fold", {
  d <- small_table()
  plan <- rep(1:3, length.out = 12)
  one <- genesel_cv(d$x, d$y, folds = plan, threads = 1)
  expect_identical(genesel_cv(d$x, d$y, folds = plan, threads = 4)$honest_errors, one$honest_errors)
  expect_identical(genesel_cv(d$x, d$y, folds = plan, literal = TRUE)$honest_errors, one$honest_errors)
  # The report errors are genesel_select's leave-one-out errors.
  fit <- genesel_select(d$x, d$y, threads = 1)
  expect_identical(one$report_errors, as.data.frame(fit)$errors)
  # Leave-one-out: each fold's selection on 11 samples, by genesel_select;
  # the held-out sample is misclassified at a size when the fold's best set
  # cannot hold it; checked here on the 1-gene sets through the midpoint rule.
  loo <- genesel_cv(d$x, d$y, threads = 2)
  wrong <- 0L
  for (s in seq_len(12)) {
    fold <- genesel_select(d$x[, -s], d$y[-s], threads = 1)
    g <- fold$gene_numbers[[length(fold$sizes)]]
    v <- d$x[g, -s]
    m1 <- mean(v[d$y[-s] == 1L])
    m0 <- mean(v[d$y[-s] == 0L])
    predicted <- as.integer((d$x[g, s] - (m1 + m0) / 2) * (m1 - m0) > 0)
    wrong <- wrong + (predicted != d$y[s])
  }
  expect_identical(loo$honest_errors[1], wrong)
})

test_that("repeats with a seed are reproducible and leave R's random stream alone", {
  d <- small_table()
  set.seed(5)
  before <- .Random.seed
  a <- genesel_cv(d$x, d$y, folds = 3, repeats = 2, seed = 9, threads = 2)
  expect_identical(.Random.seed, before)
  b <- genesel_cv(d$x, d$y, folds = 3, repeats = 2, seed = 9, threads = 1)
  expect_identical(a$honest_errors, b$honest_errors)
  expect_identical(dim(a$folds), c(12L, 2L))
  # Stratified: each class spread over the folds as evenly as it can be.
  for (r in 1:2) for (cls in 0:1) {
    counts <- tabulate(a$folds[d$y == cls, r], 3)
    expect_lte(max(counts) - min(counts), 1)
  }
  expect_equal(a$mean_honest_errors, rowMeans(a$honest_errors))
  expect_output(print(a), "chosen size")
})
