# The reports through R against the reference reports of an independent
# literal implementation, byte for byte, on the fast path with several
# thread counts and on the literal path.
test_that("the reference reports are reproduced byte for byte", {
  cases <- list(
    list(case = "golub", threads = 1, literal = FALSE),
    list(case = "golub", threads = 4, literal = FALSE),
    list(case = "synth_near", threads = 3, literal = FALSE),
    list(case = "synth_near", threads = 1, literal = TRUE)
  )
  for (c in cases) {
    data <- genesel_read(extdata(paste0(c$case, ".txt")))
    fit <- genesel_select(data$x, data$y, threads = c$threads, literal = c$literal)
    expect_identical(fit$report, reference_report(c$case), label = paste(c$case, c$threads, c$literal))
  }
})

test_that("the result's fields agree with its report", {
  data <- genesel_read(extdata("golub.txt"))
  fit <- genesel_select(data$x, data$y, threads = 2)
  lines <- strsplit(reference_report("golub"), "\n", fixed = TRUE)[[1]][-1]
  rows <- strsplit(trimws(lines), " +")
  sizes <- as.integer(vapply(rows, `[`, "", 1))
  errors <- as.integer(vapply(rows, `[`, "", 2))
  frame <- as.data.frame(fit)
  expect_identical(frame$size, sizes)
  expect_identical(frame$errors, errors)
  expect_identical(strsplit(frame$genes[5], " ")[[1]], rows[[5]][-(1:2)])
  # The schedule: each size the floor of 0.9 times the last, down to 1.
  expect_identical(fit$sizes[1], nrow(data$x))
  expect_identical(fit$sizes[-1], as.integer(floor(0.9 * fit$sizes[-length(fit$sizes)])))
  expect_identical(lengths(fit$sets), fit$sizes)
  expect_true(all(is.na(fit$errors[fit$sizes > 99])))
  # Nested sets, names matching the numbers.
  for (k in seq_along(fit$sets)[-1]) expect_true(all(fit$sets[[k]] %in% fit$sets[[k - 1]]))
  expect_identical(fit$sets[[10]], rownames(data$x)[fit$gene_numbers[[10]]])
  b <- fit$best
  expect_identical(fit$errors[b], min(fit$errors, na.rm = TRUE))
  expect_true(all(fit$sizes[which(fit$errors == fit$errors[b])] >= fit$sizes[b]))
})
