# Every refusal is an R condition of the package's classes with a one-line
# message; the session goes on and the next call works.
test_that("input the method cannot take is refused as a condition", {
  d <- small_table()
  with_nan <- d$x
  with_nan[4, 7] <- NaN
  one_aml <- c(1L, rep(0L, 11))
  cases <- list(
    list(call = quote(genesel_select(with_nan, d$y)), message = "^genesel: gene 4, sample 7: the value is not a finite number"),
    list(call = quote(genesel_select(d$x, one_aml)), message = "^genesel: class 1 has 1 sample; leave-one-out needs at least 2"),
    list(call = quote(genesel_select(d$x, d$y[-1])), message = "^genesel: 11 labels for 12 samples$"),
    list(call = quote(genesel_select(d$x, replace(d$y, 3, 2L))), message = "sample 3 has the label 2; labels must be 0 or 1"),
    list(call = quote(genesel_select(d$x, factor(letters[1:12]))), message = "12 classes"),
    list(call = quote(genesel_select(d$x, "class")), message = "a matrix has none"),
    list(call = quote(genesel_select(d$x, d$y, threads = 0)), message = "threads: must be a whole number"),
    list(call = quote(genesel_read(file.path(tempdir(), "no-such-file.txt"))), message = "^genesel: .*no-such-file.txt: cannot open it"),
    # A failure inside a fold, on whichever thread runs it, comes back too.
    list(call = quote(genesel_cv(d$x, d$y, folds = ifelse(d$y == 1L, 1L, rep(1:3, length.out = 12)), threads = 3)),
         message = "^genesel: fold 1: class 1 has 0 samples; leave-one-out needs at least 2 samples in each class$"),
    list(call = quote(genesel_cv(d$x, d$y, folds = 7)), message = "^genesel: folds = 7: class 0 has only 6 samples, .*use at most 6 folds, or leave-one-out \\(folds = NULL\\)$"),
    list(call = quote(genesel_cv(d$x, d$y, folds = 7, repeats = 2)), message = "^genesel: folds = 7: class 0 has only 6 samples"),
    # One bound on the threads, with one message, in both packages.
    list(call = quote(genesel_select(d$x, d$y, threads = 2000)),
         message = "^genesel: threads: must be a whole number from 1 to 1024, or NULL for the default; not 2000$"),
    list(call = quote(genesel_cv(d$x, d$y, threads = 1025)), message = "threads: must be a whole number from 1 to 1024"),
    list(call = quote(genesel_cv(d$x, d$y, folds = 3.7)), message = "^genesel: folds: must be NULL \\(leave-one-out\\), a whole number K .*; not 3.7$"),
    list(call = quote(genesel_cv(d$x, d$y, folds = 3, repeats = 0)), message = "^genesel: repeats: must be a whole number of at least 1, not 0$"),
    list(call = quote(genesel_cv(d$x, d$y, repeats = 2)), message = "leave-one-out has a single plan"),
    list(call = quote(genesel_cv(d$x, d$y, folds = list(1:6, 4:12))), message = "^genesel: folds: sample 4 is held out by more than one fold of the list$"),
    list(call = quote(genesel_cv(d$x, d$y, folds = list(1:6, 7:11))), message = "^genesel: folds: the list holds out no fold for sample 12"),
    list(call = quote(genesel_cv(d$x, d$y, folds = list(1:6, c(7:12, 13)))), message = "fold 2 of the list must hold sample numbers from 1 to 12"),
    list(call = quote(genesel_cv(d$x, d$y, folds = rep("a", 12))), message = "^genesel: folds: the samples are all in one fold$"),
    # Names the report cannot hold as one word.
    list(call = quote(genesel_select(named(d$x, 2, "CD33 antigen"), d$y)),
         message = '^genesel: 1 gene name contains whitespace, which would split it in a data file or report \\(gene 2 \\("CD33 antigen"\\)\\); give rename = TRUE to replace whitespace with _$'),
    list(call = quote(genesel_cv(named(d$x, 5, "a\tb"), d$y, folds = 3)), message = "gene 5 \\(\"a\\\\x09b\"\\)"),
    list(call = quote(genesel_select(named(d$x, 3, ""), d$y, rename = TRUE)), message = "^genesel: gene 3 has no name"),
    list(call = quote(genesel_select(d$x, d$y, rename = NA)), message = "^genesel: rename: must be TRUE or FALSE$")
  )
  for (c in cases) {
    condition <- tryCatch(eval(c$call), genesel_input_error = function(e) e)
    expect_s3_class(condition, "genesel_error")
    expect_match(conditionMessage(condition), c$message, label = deparse(c$call))
    expect_false(grepl("\n", conditionMessage(condition)))
    # The condition names the user's call, not a helper inside it.
    expect_identical(conditionCall(condition)[[1]], c$call[[1]], label = deparse(c$call))
  }
  expect_identical(genesel_select(d$x, d$y, threads = 2)$report, genesel_select(d$x, d$y, threads = 1)$report)
})

test_that("a bad GENESEL_THREADS is refused with the program's message", {
  d <- small_table()
  old <- Sys.getenv("GENESEL_THREADS", unset = NA)
  on.exit(if (is.na(old)) Sys.unsetenv("GENESEL_THREADS") else Sys.setenv(GENESEL_THREADS = old))
  # An empty value is refused as the programs refuse it.
  for (value in c("abc", "", "0", "1025")) {
    Sys.setenv(GENESEL_THREADS = value)
    expect_error(genesel_select(d$x, d$y),
                 sprintf("^genesel: GENESEL_THREADS: \"%s\" is not a whole number from 1 to 1024$", value),
                 class = "genesel_input_error")
    # An explicit count takes its place.
    expect_s3_class(genesel_select(d$x, d$y, threads = 1), "genesel")
  }
})

test_that("a malformed data file is refused with the loader's message", {
  file <- tempfile(fileext = ".txt")
  writeLines(c("caption", "2", "4", "labels", "1 1 0 0", "g1 1 2 3 4", "g2 1 2 x 4"), file)
  expect_error(genesel_read(file), "line 7: gene 2 \\(g2\\), sample 3: \"x\" is not a number", class = "genesel_input_error")
  unlink(file)
})
