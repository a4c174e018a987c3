# Every way of handing over the same table gives the same selection.
test_that("matrices, data.frames, transposes and label forms agree", {
  d <- small_table()
  reference <- genesel_select(d$x, d$y, threads = 1)$report
  f <- factor(ifelse(d$y == 1L, "AML", "ALL"))
  forms <- list(
    "data.frame" = list(x = as.data.frame(d$x), y = d$y),
    "samples in rows" = list(x = t(d$x), y = d$y, genes_in_rows = FALSE),
    "integer matrix" = NULL,
    "factor, positive named" = list(x = d$x, y = f, positive = "AML"),
    "factor, other level order" = list(x = d$x, y = factor(f, levels = c("AML", "ALL")), positive = "AML"),
    "logical" = list(x = d$x, y = d$y == 1L),
    "character" = list(x = d$x, y = as.character(f), positive = "AML")
  )
  for (name in names(forms)) {
    args <- forms[[name]]
    if (is.null(args)) next
    args$threads <- 1
    expect_identical(do.call(genesel_select, args)$report, reference, label = name)
  }
  # Whole numbers stored as integers are the same doubles.
  m <- round(d$x * 100)
  storage.mode(m) <- "integer"
  expect_identical(genesel_select(m, d$y)$report, genesel_select(m * 1.0, d$y)$report)
  # The positive class decides which class is 1: swapping it swaps the labels.
  swapped <- genesel_select(d$x, f, positive = "ALL", threads = 1)
  expect_identical(swapped$labels, 1L - d$y)
  expect_identical(swapped$classes[["1"]], "ALL")
})

test_that("an ExpressionSet round trip gives the executable's report", {
  skip_if_not_installed("Biobase")
  data <- genesel_read(extdata("golub.txt"))
  pheno <- data.frame(class = factor(ifelse(data$y == 1L, "AML", "ALL")), row.names = colnames(data$x))
  eset <- Biobase::ExpressionSet(assayData = data$x, phenoData = Biobase::AnnotatedDataFrame(pheno))
  fit <- genesel_select(eset, "class", positive = "AML", threads = 2)
  expect_identical(fit$report, reference_report("golub"))
  expect_identical(Biobase::featureNames(eset)[fit$gene_numbers[[30]]], fit$sets[[30]])
})

test_that("a SummarizedExperiment is read through the named assay", {
  skip_if_not_installed("SummarizedExperiment")
  d <- small_table()
  se <- SummarizedExperiment::SummarizedExperiment(
    assays = list(noise = d$x * 0 + 1, expr = d$x),
    colData = S4Vectors::DataFrame(group = ifelse(d$y == 1L, "b", "a")))
  fit <- genesel_select(se, "group", assay = "expr", positive = "b", threads = 1)
  expect_identical(fit$report, genesel_select(d$x, d$y, threads = 1)$report)
  expect_identical(genesel_select(se, "group", assay = 2, positive = "b", threads = 1)$report, fit$report)
  # An assay it does not have is an input error that names the user's call.
  for (assay in list("nope", 3, TRUE)) {
    condition <- tryCatch(genesel_select(se, "group", assay = assay), error = function(e) e)
    expect_s3_class(condition, "genesel_input_error")
    expect_match(conditionMessage(condition), "^genesel: assay: ")
    expect_identical(conditionCall(condition)[[1]], quote(genesel_select))
  }
  expect_match(conditionMessage(tryCatch(genesel_cv(se, "group", assay = "nope"), error = function(e) e)),
               'no assay "nope" \\(it has: noise, expr\\)')
})

test_that("a sparse matrix gives the dense matrix's report", {
  skip_if_not_installed("Matrix")
  d <- small_table()
  x <- d$x
  x[abs(x) < 0.5] <- 0
  dense <- genesel_select(x, d$y, threads = 1)$report
  for (sparse in list(Matrix::Matrix(x, sparse = TRUE), methods::as(Matrix::Matrix(x, sparse = TRUE), "TsparseMatrix"))) {
    expect_identical(genesel_select(sparse, d$y, threads = 1)$report, dense)
  }
  expect_identical(genesel_select(Matrix::t(Matrix::Matrix(x, sparse = TRUE)), d$y, genes_in_rows = FALSE,
                                  threads = 1)$report, dense)
})

test_that("renamed gene names round trip through the report", {
  d <- small_table()
  x <- named(named(d$x, 1, "CD33 antigen"), 2, "HLA-DRB1 /// HLA-DRB4")
  fit <- genesel_select(x, d$y, rename = TRUE, threads = 1)
  expect_identical(fit$report, genesel_select(named(named(d$x, 1, "CD33_antigen"), 2, "HLA-DRB1_///_HLA-DRB4"), d$y,
                                              threads = 1)$report)
  rows <- strsplit(trimws(strsplit(fit$report, "\n")[[1]][-1]), " +")
  expect_true(all(vapply(rows, function(r) length(r) == as.integer(r[1]) + 2L, logical(1))))
  cv <- genesel_cv(x, d$y, folds = 3, rename = TRUE, threads = 2)
  expect_true("CD33_antigen" %in% unlist(cv$fold_sets))
})

test_that("the methods describe the result", {
  d <- small_table()
  fit <- genesel_select(d$x, d$y, threads = 1)
  expect_output(print(fit), "best: ")
  expect_output(print(summary(fit)), "leave-one-out errors")
  frame <- as.data.frame(fit)
  expect_identical(names(frame), c("size", "errors", "genes"))
  expect_identical(frame$size, rev(fit$sizes))
  # The long table: a row per gene of each set, the sets' own order.
  long <- genesel_sets(fit)
  expect_identical(names(long), c("size", "errors", "rank", "gene"))
  for (k in seq_along(fit$sizes)) {
    rows <- long[long$size == fit$sizes[k], ]
    expect_identical(rows$gene, fit$sets[[k]])
    expect_identical(rows$rank, seq_len(fit$sizes[k]))
    expect_identical(unique(rows$errors), fit$errors[k])
  }
  expect_identical(nrow(genesel_sets(fit, all = TRUE)), sum(fit$sizes))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_invisible(plot(fit))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
  unlink(file)
})

test_that("the plot's legend covers none of the points", {
  d <- small_table()
  fit <- genesel_select(d$x, d$y, threads = 1)
  judged <- which(!is.na(fit$errors))
  n <- length(judged)
  # (pattern of errors from the smallest set up): the highest point at the
  # right, at the left, at both ends, and all points level.
  patterns <- list(right = seq_len(n), left = rev(seq_len(n)), ends = c(9, rep(1, n - 2), 9), level = rep(4, n))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  for (name in names(patterns)) {
    shaped <- fit
    shaped$errors[rev(judged)] <- as.integer(patterns[[name]])
    shaped$best <- genesel:::best_position(shaped$sizes, shaped$errors)
    plot(shaped)
    sizes <- shaped$sizes[judged]
    errors <- shaped$errors[judged]
    b <- shaped$best
    label <- sprintf("best: %d %s, %d %s", shaped$sizes[b], if (shaped$sizes[b] == 1) "gene" else "genes",
                     shaped$errors[b], if (shaped$errors[b] == 1) "error" else "errors")
    corner <- genesel:::legend_corner(sizes, errors, label)
    box <- graphics::legend(corner, bty = "n", pch = 19, legend = label, plot = FALSE)$rect
    x <- log10(sizes)
    inside <- x >= box$left & x <= box$left + box$w & errors >= box$top - box$h & errors <= box$top
    expect_false(any(inside), label = name)
  }
})
