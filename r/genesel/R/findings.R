# predict() for a genesel fit: a new cohort classified by the midpoint rule
# trained on the fit's samples with one of its sets, as genesel-tools
# predict and the Python Pipeline classify it.
predict.genesel <- function(object, newdata, size = NULL, genes_in_rows = TRUE, assay = NULL, ...) {
  if (missing(newdata)) refuse("newdata: give the new cohort's table (a matrix, ExpressionSet or SummarizedExperiment)")
  judged <- which(!is.na(object$errors))
  if (is.null(size)) {
    level <- object$best
  } else {
    if (!is.numeric(size) || length(size) != 1L || is.na(size) || !size %in% object$sizes[judged]) {
      refuse(sprintf("size: %s is not a judged set size (they are %s)", shown(size),
                     paste(rev(object$sizes[judged]), collapse = ", ")))
    }
    level <- match(size, object$sizes)
  }
  genes <- object$sets[[level]]
  m <- new_table(newdata, genes_in_rows, assay)
  rows <- match(genes, rownames(m))
  if (anyNA(rows)) {
    lacking <- genes[is.na(rows)]
    refuse(sprintf("newdata: lacks %d of the %d genes of the set: %s; the genes are matched by name", length(lacking),
                   length(genes), paste(dQuote(utils::head(lacking, 5), FALSE), collapse = ", ")))
  }
  twice <- genes[genes %in% rownames(m)[duplicated(rownames(m))]]
  if (length(twice)) refuse(sprintf("newdata: the gene %s of the set is given to more than one row", dQuote(twice[1], FALSE)))
  tested <- m[rows, , drop = FALSE]
  storage.mode(tested) <- "double"
  found <- checked(.predict_cpp(object$training[object$gene_numbers[[level]], , drop = FALSE], object$labels, unname(tested),
                                isTRUE(object$literal)))
  samples <- colnames(m)
  if (is.null(samples)) samples <- as.character(seq_len(ncol(m)))
  data.frame(sample = samples, class = factor(object$classes[as.character(found$class)], levels = unname(object$classes)),
             label = found$class, score = found$score, midpoint = found$midpoint, distance = found$distance,
             stringsAsFactors = FALSE)
}

# The new cohort's values with the genes in rows, named, from any of the
# containers genesel_select takes.
new_table <- function(x, genes_in_rows, assay) {
  if (is(x, "ExpressionSet")) {
    if (!requireNamespace("Biobase", quietly = TRUE)) refuse("an ExpressionSet needs the Biobase package")
    m <- Biobase::exprs(x)
  } else if (is(x, "SummarizedExperiment")) {
    if (!requireNamespace("SummarizedExperiment", quietly = TRUE)) {
      refuse("a SummarizedExperiment needs the SummarizedExperiment package")
    }
    m <- SummarizedExperiment::assay(x, chosen_assay(SummarizedExperiment::assayNames(x),
                                                     length(SummarizedExperiment::assays(x)), assay))
  } else {
    if (is(x, "Matrix")) x <- as.matrix(x)
    if (is.data.frame(x)) x <- as.matrix(x)
    if (!is.matrix(x) || !is.numeric(x)) refuse("newdata: must be a numeric matrix, a data.frame, an ExpressionSet or a SummarizedExperiment")
    if (!isTRUE(genes_in_rows) && !isFALSE(genes_in_rows)) refuse("genes_in_rows: must be TRUE or FALSE")
    m <- if (genes_in_rows) x else t(x)
  }
  m <- as.matrix(m)
  if (is.null(rownames(m))) refuse("newdata: the genes need names (row names) to be matched to the set's")
  if (!is.numeric(m) || anyNA(m)) refuse("newdata: the values must be numbers, none missing")
  m
}

# The honest curve against the report's, the whole procedure's error as a
# dashed line, the spread over repeats as a band and the curve's minimum
# marked, as genesel-tools plot draws them; or the stability of the folds'
# sets, or the permutation test's null distribution.
plot.genesel_cv <- function(x, which = c("errors", "stability", "permutations"), main = NULL, ...) {
  which <- match.arg(which)
  if (which == "stability") return(invisible(plot_stability(x, main, ...)))
  if (which == "permutations") return(invisible(plot_permutations(x, main, ...)))
  honest <- x$mean_honest_errors
  top <- max(c(honest, x$report_errors, x$honest_highest, mean(x$procedure_errors)))
  plot(x$sizes, honest, log = "x", type = "n", ylim = c(0, top + max(1, 0.3 * top)),
       main = if (is.null(main)) "Honest and report errors by number of genes" else main,
       xlab = "genes in the set (log scale)", ylab = "misclassified samples", ...)
  repeated <- length(x$procedure_errors) > 1L
  if (repeated) {
    graphics::polygon(c(x$sizes, rev(x$sizes)), c(x$honest_highest, rev(x$honest_lowest)),
                      col = grDevices::adjustcolor("#ff7f0e", 0.22), border = NA)
  }
  graphics::lines(x$sizes, x$report_errors, type = "b", pch = 19, col = "#1f77b4")
  graphics::lines(x$sizes, honest, type = "b", pch = 19, col = "#ff7f0e")
  abline(h = mean(x$procedure_errors), lty = 2, col = "#2ca02c", lwd = 2)
  points(x$sizes[x$chosen], honest[x$chosen], pch = 1, col = "#d62728", cex = 2.4, lwd = 2)
  entries <- c("honest: selection repeated in each fold", "report: genes chosen with every sample (optimistic)",
               sprintf("whole procedure: %s errors", format(round(mean(x$procedure_errors), 2))))
  legend("top", bty = "n", lty = c(1, 1, 2), pch = c(19, 19, NA), col = c("#ff7f0e", "#1f77b4", "#2ca02c"),
         legend = entries)
  if (repeated) legend("topright", bty = "n", fill = grDevices::adjustcolor("#ff7f0e", 0.22), border = NA,
                       legend = "spread over the repeats")
  invisible(x)
}

plot_stability <- function(x, main, ...) {
  index <- x$kuncheva
  index[is.na(index)] <- 0
  colours <- ifelse(seq_along(x$sizes) == x$final, "#d62728", "#1f77b4")
  graphics::barplot(index, names.arg = x$sizes, col = colours, border = NA, ylim = c(min(0, index), 1),
                    main = if (is.null(main)) "Stability of the folds' gene sets" else main,
                    xlab = sprintf("genes in the set; the final set (%d genes) in red", x$sizes[x$final]),
                    ylab = "Kuncheva's index", ...)
  x
}

plot_permutations <- function(x, main, ...) {
  test <- x$permutations
  if (is.null(test)) refuse("x: has no permutation test; run genesel_cv with permutations = N")
  range_of <- range(c(test$null_errors, test$observed))
  breaks <- seq(floor(range_of[1]) - 0.5, ceiling(range_of[2]) + 0.5, by = 1)
  graphics::hist(test$null_errors, breaks = breaks, col = "#8da0cb", border = "white",
                 main = if (is.null(main)) "The whole procedure's error against permuted labels" else main,
                 xlab = sprintf("misclassified samples of the whole procedure (of %d)", x$samples),
                 ylab = "permuted labellings", ...)
  abline(v = test$observed, col = "#d62728", lwd = 2.5)
  legend("topright", bty = "n", lty = 1, lwd = 2.5, col = "#d62728",
         legend = sprintf("the real labels: %s errors, p = %s", format(test$observed), format(signif(test$p_value, 4))))
  x
}
