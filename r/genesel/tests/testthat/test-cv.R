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
  genes_start <- grep("^# genes of the ", out) + 2
  gene_rows <- out[genes_start:(grep("^$", out[genes_start:length(out)])[1] + genes_start - 2)]
  list(size = as.integer(vapply(fields, `[`, "", 1)), honest = vapply(fields, `[`, "", 2),
       report = as.integer(vapply(fields, `[`, "", 4)), whole = whole,
       fold_lines = out[grep("^# predictions", out) + 1 + seq_len(38)],
       genes = strsplit(gene_rows, " +"), lines = out)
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
    # The whole procedure's line, then the curve's minimum, in the tool's
    # words and order, in print and summary alike.
    shown <- genesel:::cv_lines(cv)
    expect_identical(match(shown, expected$lines), sort(match(shown, expected$lines)))
    expect_false(anyNA(match(shown, expected$lines)))
    for (text in list(capture.output(print(cv)), capture.output(print(summary(cv))))) {
      expect_identical(grep("^(whole procedure|minimum of the honest curve): ", text, value = TRUE), shown)
    }
    expect_match(shown[2], "optimistic")
    # The genes the folds chose most often: the tool's genes section.
    frequencies <- genesel_frequencies(cv)
    tool <- expected$genes
    expect_identical(frequencies$gene[seq_along(tool)], vapply(tool, `[`, "", 5))
    expect_identical(frequencies$folds[seq_along(tool)], as.integer(vapply(tool, `[`, "", 2)))
    expect_identical(ifelse(frequencies$report[seq_along(tool)], "yes", "no"), vapply(tool, `[`, "", 4))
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
  expect_output(print(a), "whole procedure: mean .* over 2 repeats.*\nminimum of the honest curve: ")
})

test_that("a fold's sets carry the gene names its own selection chose", {
  d <- small_table()
  cv <- genesel_cv(d$x, d$y, folds = 3, threads = 2)
  long <- genesel_sets(cv)
  for (f in 1:3) {
    alone <- genesel_select(d$x[, cv$folds[, 1] != f], d$y[cv$folds[, 1] != f], threads = 1)
    judged <- rev(which(!is.na(alone$errors)))
    expect_identical(cv$fold_sets[[1]][[f]], alone$sets[judged], label = paste("fold", f))
    rows <- long[long$fold == f & long$size == 3, ]
    expect_identical(rows$gene, alone$sets[[judged[3]]])
    expect_identical(rows$rank, 1:3)
  }
  expect_identical(nrow(long), 3L * sum(cv$sizes))
  # Every fold counted once per gene it chose.
  frequencies <- genesel_frequencies(cv, size = 5)
  expect_identical(sum(frequencies$folds), 3L * 5L)
  expect_equal(frequencies$share, frequencies$folds / 3)
})

test_that("folds given as a vector, a matrix or a list of held-out samples are the same plans", {
  d <- small_table()
  plan <- rep(c(2L, 1L, 3L), length.out = 12)
  by_vector <- genesel_cv(d$x, d$y, folds = plan, threads = 2)
  forms <- list(
    "letters" = letters[plan],
    "held-out lists" = split(seq_len(12), plan),
    "list in another order" = rev(split(seq_len(12), plan))[c(2, 1, 3)]
  )
  for (name in names(forms)) {
    again <- genesel_cv(d$x, d$y, folds = forms[[name]], threads = 2)
    if (name == "list in another order") {
      expect_identical(again$procedure_errors, by_vector$procedure_errors, label = name)
      expect_identical(again$honest_errors, by_vector$honest_errors, label = name)
    } else {
      expect_identical(again[c("honest_errors", "procedure_errors", "folds", "fold_sets")],
                       by_vector[c("honest_errors", "procedure_errors", "folds", "fold_sets")], label = name)
    }
  }
  # A result's folds run the same plans again: repeats included.
  repeated <- genesel_cv(d$x, d$y, folds = 3, repeats = 2, seed = 4, threads = 2)
  rerun <- genesel_cv(d$x, d$y, folds = repeated$folds, threads = 2)
  expect_identical(rerun$honest_errors, repeated$honest_errors)
  expect_identical(rerun$procedure_errors, repeated$procedure_errors)
  expect_match(capture.output(print(rerun))[1], "3 folds as given, 2 repeats")
})
