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
    list(call = quote(genesel_cv(d$x, d$y, folds = 7)), message = "^genesel: folds = 7: class 0 has only 6 samples, .*use at most 6 folds, or leave-one-out \\(folds = NULL\\)$")
  )
  for (c in cases) {
    condition <- tryCatch(eval(c$call), genesel_input_error = function(e) e)
    expect_s3_class(condition, "genesel_error")
    expect_match(conditionMessage(condition), c$message, label = deparse(c$call))
    expect_false(grepl("\n", conditionMessage(condition)))
  }
  expect_identical(genesel_select(d$x, d$y, threads = 2)$report, genesel_select(d$x, d$y, threads = 1)$report)
})

test_that("a bad GENESEL_THREADS is refused with the program's message", {
  d <- small_table()
  old <- Sys.getenv("GENESEL_THREADS", unset = NA)
  Sys.setenv(GENESEL_THREADS = "abc")
  on.exit(if (is.na(old)) Sys.unsetenv("GENESEL_THREADS") else Sys.setenv(GENESEL_THREADS = old))
  expect_error(genesel_select(d$x, d$y), "^genesel: GENESEL_THREADS: \"abc\" is not a whole number from 1 to 1024$",
               class = "genesel_input_error")
  # An explicit count takes its place.
  expect_s3_class(genesel_select(d$x, d$y, threads = 1), "genesel")
})

test_that("a malformed data file is refused with the loader's message", {
  file <- tempfile(fileext = ".txt")
  writeLines(c("caption", "2", "4", "labels", "1 1 0 0", "g1 1 2 3 4", "g2 1 2 x 4"), file)
  expect_error(genesel_read(file), "line 7: gene 2 \\(g2\\), sample 3: \"x\" is not a number", class = "genesel_input_error")
  unlink(file)
})
