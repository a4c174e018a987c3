# The table and the labels as the library takes them: a double matrix with
# genes in rows (an R matrix is column-major, so its memory is one row per
# sample, the layout the selection reads in place), gene names, and labels
# 1 for the positive class and 0 for the other. Gene names must stand in a
# data file and a report as one word (whitespace replaced with rename).
as_genesel_input <- function(x, y, genes_in_rows = TRUE, positive = NULL, assay = NULL, rename = FALSE) {
  samples_data <- NULL
  if (is(x, "ExpressionSet")) {
    if (!requireNamespace("Biobase", quietly = TRUE)) refuse("an ExpressionSet needs the Biobase package")
    samples_data <- Biobase::pData(x)
    m <- Biobase::exprs(x)
  } else if (is(x, "SummarizedExperiment")) {
    if (!requireNamespace("SummarizedExperiment", quietly = TRUE)) {
      refuse("a SummarizedExperiment needs the SummarizedExperiment package")
    }
    samples_data <- as.data.frame(SummarizedExperiment::colData(x))
    # Checked before the S4 call, whose argument errors R rewords.
    which_assay <- chosen_assay(SummarizedExperiment::assayNames(x), length(SummarizedExperiment::assays(x)), assay)
    m <- SummarizedExperiment::assay(x, which_assay)
  } else {
    # A sparse matrix (Matrix) is read as the dense table it stands for.
    if (is(x, "Matrix")) x <- as.matrix(x)
    if (is.data.frame(x)) {
      numeric_columns <- vapply(x, is.numeric, logical(1))
      if (!all(numeric_columns)) {
        refuse(sprintf("x: column %s is not numeric; give the gene names as row names",
                       dQuote(names(x)[which(!numeric_columns)[1]], FALSE)))
      }
      x <- as.matrix(x)
    }
    if (!is.matrix(x) || !is.numeric(x)) refuse("x: must be a numeric matrix (dense, or a sparse Matrix), a data.frame, an ExpressionSet or a SummarizedExperiment")
    if (!isTRUE(genes_in_rows) && !isFALSE(genes_in_rows)) refuse("genes_in_rows: must be TRUE or FALSE")
    m <- if (genes_in_rows) x else t(x)
  }
  m <- as.matrix(m)
  if (!is.numeric(m)) refuse("the expression values are not numeric")
  storage.mode(m) <- "double"

  if (is.character(y) && length(y) == 1L && ncol(m) != 1L) {
    if (is.null(samples_data)) {
      refuse(sprintf("y: %s names a column of the sample data, and a matrix has none; give the labels themselves",
                     dQuote(y, FALSE)))
    }
    if (!y %in% names(samples_data)) {
      refuse(sprintf("y: the sample data has no column %s (it has: %s)", dQuote(y, FALSE),
                     paste(names(samples_data), collapse = ", ")))
    }
    y <- samples_data[[y]]
  }
  labels <- as_labels(y, positive)
  if (length(labels) != ncol(m)) {
    refuse(sprintf("%d labels for %d samples%s", length(labels), ncol(m),
                   if (length(labels) == nrow(m)) "; are the genes in the columns? then say genes_in_rows = FALSE" else ""))
  }
  names <- rownames(m)
  if (is.null(names)) names <- paste0("gene", seq_len(nrow(m)))
  names[is.na(names)] <- "NA"
  if (!isTRUE(rename) && !isFALSE(rename)) refuse("rename: must be TRUE or FALSE")
  names <- checked(.names_cpp(enc2utf8(as.character(names)), rename))$names
  list(x = unname(m), names = names, y = labels,
       classes = attr(labels, "classes"))
}

# The assay of a SummarizedExperiment that `assay` names (by name or
# number; NULL for the first).
chosen_assay <- function(names, count, assay) {
  if (is.null(assay)) assay <- 1L
  if (is.character(assay) && length(assay) == 1L && !is.na(assay)) {
    if (!assay %in% names) {
      refuse(sprintf("assay: the SummarizedExperiment has no assay %s (it has: %s)", dQuote(assay, FALSE),
                     if (length(names)) paste(names, collapse = ", ") else "none by name"))
    }
    return(assay)
  }
  if (is.numeric(assay) && length(assay) == 1L && !is.na(assay) && assay == round(assay)) {
    if (assay < 1 || assay > count) {
      refuse(sprintf("assay: the SummarizedExperiment has %d %s; %s is not one of them", count,
                     if (count == 1L) "assay" else "assays", format(assay)))
    }
    return(as.integer(assay))
  }
  refuse(sprintf("assay: must be the name or the number of an assay, not %s", shown(assay)))
}

# 0/1 numbers or logicals as they are; a factor (or character) with two
# classes as 1 for `positive` (default: the second level) and 0 for the other.
as_labels <- function(y, positive = NULL) {
  if (anyNA(y)) refuse(sprintf("y: sample %d has no label (NA)", which(is.na(y))[1]))
  if (is.logical(y)) y <- as.integer(y)
  if (is.character(y)) y <- factor(y)
  if (is.factor(y)) {
    y <- droplevels(y)
    if (nlevels(y) != 2L) {
      refuse(sprintf("y: %d classes (%s); the selection needs two", nlevels(y), paste(levels(y), collapse = ", ")))
    }
    if (is.null(positive)) positive <- levels(y)[2]
    if (!positive %in% levels(y)) {
      refuse(sprintf("positive: %s is not a class of y (%s)", dQuote(positive, FALSE), paste(levels(y), collapse = ", ")))
    }
    other <- setdiff(levels(y), positive)
    labels <- as.integer(y == positive)
    attr(labels, "classes") <- c(`1` = positive, `0` = other)
    return(labels)
  }
  if (!is.numeric(y)) refuse("y: must be 0/1 labels, a two-level factor or a column name of the sample data")
  bad <- which(y != 0 & y != 1)
  if (length(bad)) refuse(sprintf("y: sample %d has the label %s; labels must be 0 or 1", bad[1], format(y[bad[1]])))
  labels <- as.integer(y)
  attr(labels, "classes") <- c(`1` = "1", `0` = "0")
  labels
}
