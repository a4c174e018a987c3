genesel_select <- function(x, y, genes_in_rows = TRUE, positive = NULL, assay = NULL,
                           threads = NULL, literal = FALSE, rename = FALSE) {
  call <- match.call()
  input <- as_genesel_input(x, y, genes_in_rows, positive, assay, rename)
  result <- checked(.select_cpp(input$x, input$y, input$names, thread_count(threads), isTRUE(literal)))
  errors <- result$errors
  errors[errors < 0L] <- NA_integer_
  sets <- lapply(result$sets, function(genes) input$names[genes])
  structure(list(
    sizes = result$sizes,
    sets = sets,
    gene_numbers = result$sets,
    errors = errors,
    report = result$report,
    best = best_position(result$sizes, errors),
    genes = nrow(input$x),
    samples = ncol(input$x),
    labels = as.vector(input$y),
    classes = input$classes,
    # The training samples, for predict(): genes in rows, named.
    training = structure(input$x, dimnames = list(input$names, NULL)),
    literal = isTRUE(literal),
    call = call
  ), class = "genesel")
}

# The smallest judged set with the fewest errors (NA: not judged), by the
# library's one rule: its position, or NA.
best_position <- function(sizes, errors) .smallest_with_fewest_cpp(sizes, errors)

genesel_read <- function(file, threads = NULL) {
  data <- checked(.read_cpp(path.expand(file), thread_count(threads)))
  x <- data$x
  rownames(x) <- data$names
  colnames(x) <- paste0("sample", seq_len(ncol(x)))
  list(x = x, y = data$y)
}

print.genesel <- function(x, ...) {
  named <- !identical(unname(x$classes), c("1", "0"))
  cat(sprintf("genesel: %d genes, %d samples (%d of class 1%s, %d of class 0%s)\n",
              x$genes, x$samples, sum(x$labels == 1L), if (named) paste0(" = ", x$classes[["1"]]) else "",
              sum(x$labels == 0L), if (named) paste0(" = ", x$classes[["0"]]) else ""))
  judged <- sum(!is.na(x$errors))
  cat(sprintf("%d gene sets from %d genes down to 1; %d judged by leave-one-out\n",
              length(x$sizes), x$sizes[1], judged))
  if (!is.na(x$best)) {
    b <- x$best
    genes <- x$sets[[b]]
    shown <- if (length(genes) > 10) c(genes[1:10], "...") else genes
    cat(sprintf("best: %d %s with %d leave-one-out %s: %s\n", x$sizes[b], if (x$sizes[b] == 1) "gene" else "genes",
                x$errors[b], if (x$errors[b] == 1) "error" else "errors", paste(shown, collapse = " ")))
  }
  invisible(x)
}

summary.genesel <- function(object, ...) {
  table <- as.data.frame(object)
  structure(list(table = table, best = object$best, sizes = object$sizes,
                 samples = object$samples), class = "summary.genesel")
}

print.summary.genesel <- function(x, ...) {
  t <- x$table
  t$genes <- vapply(strsplit(t$genes, " ", fixed = TRUE), function(g) {
    if (length(g) > 5) paste(c(g[1:5], "..."), collapse = " ") else paste(g, collapse = " ")
  }, character(1))
  t$best <- ifelse(t$size == x$sizes[x$best], "*", "")
  cat(sprintf("leave-one-out errors of the judged gene sets (of %d samples); * marks the best\n", x$samples))
  print(t, row.names = FALSE, right = FALSE)
  invisible(x)
}

as.data.frame.genesel <- function(x, row.names = NULL, optional = FALSE, ...) {
  judged <- rev(which(!is.na(x$errors)))
  data.frame(size = x$sizes[judged], errors = x$errors[judged],
             genes = vapply(x$sets[judged], paste, character(1), collapse = " "),
             row.names = row.names, stringsAsFactors = FALSE)
}

plot.genesel <- function(x, main = "Leave-one-out errors by gene set size",
                         xlab = "genes in the set (log scale)", ylab = "misclassified samples", ...) {
  judged <- rev(which(!is.na(x$errors)))
  if (!length(judged)) refuse("no gene set was judged")
  sizes <- x$sizes[judged]
  errors <- x$errors[judged]
  b <- x$best
  label <- sprintf("best: %d %s, %d %s", x$sizes[b], if (x$sizes[b] == 1) "gene" else "genes",
                   x$errors[b], if (x$errors[b] == 1) "error" else "errors")
  # Room above the highest point, so that the legend has a corner of its
  # own when no corner is free of points.
  top <- max(errors)
  plot(sizes, errors, log = "x", type = "b", pch = 1, main = main, xlab = xlab, ylab = ylab,
       ylim = c(0, top + max(1, 0.3 * top)), ...)
  points(x$sizes[b], x$errors[b], pch = 19, col = "red", cex = 1.6)
  legend(legend_corner(sizes, errors, label), bty = "n", pch = 19, col = "red", legend = label)
  invisible(x)
}

# The first corner of the plot whose legend box would cover no point (the
# room left above the highest point makes "top" such a place).
legend_corner <- function(sizes, errors, label) {
  for (corner in c("topright", "topleft", "top")) {
    box <- legend_box(corner, label)
    if (!any(points_in_box(sizes, errors, box))) return(corner)
  }
  "top"
}

# The legend's box in user coordinates (x on the log scale as plotted).
legend_box <- function(corner, label) {
  rect <- legend(corner, bty = "n", pch = 19, legend = label, plot = FALSE)$rect
  list(left = rect$left, right = rect$left + rect$w, top = rect$top, bottom = rect$top - rect$h)
}

points_in_box <- function(sizes, errors, box) {
  x <- if (par("xlog")) log10(sizes) else sizes
  x >= box$left & x <= box$right & errors >= box$bottom & errors <= box$top
}

genesel_sets <- function(x, ...) UseMethod("genesel_sets")

# One row per gene of each set: the long form of the sets.
genesel_sets.genesel <- function(x, all = FALSE, ...) {
  levels <- rev(if (isTRUE(all)) seq_along(x$sizes) else which(!is.na(x$errors)))
  sizes <- x$sizes[levels]
  data.frame(size = rep(sizes, sizes), errors = rep(x$errors[levels], sizes),
             rank = unlist(lapply(sizes, seq_len)), gene = unlist(x$sets[levels]),
             stringsAsFactors = FALSE)
}
