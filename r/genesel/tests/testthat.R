library(testthat)
library(genesel)
test_check("genesel")
