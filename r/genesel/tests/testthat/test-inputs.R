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
})

test_that("the methods describe the result", {
  d <- small_table()
  fit <- genesel_select(d$x, d$y, threads = 1)
  expect_output(print(fit), "best: ")
  expect_output(print(summary(fit)), "leave-one-out errors")
  frame <- as.data.frame(fit)
  expect_identical(names(frame), c("size", "errors", "genes"))
  expect_identical(frame$size, rev(fit$sizes))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_invisible(plot(fit))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
  unlink(file)
})
