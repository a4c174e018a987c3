// The errors of each class, the balanced error rate and the area under the
// ROC curve of held-out samples: what a count of misclassified samples
// hides when the classes are of unequal size.
#pragma once

#include <span>
#include <string>
#include <vector>

// Of the samples of class 1 and of class 0, how many there are and how many
// were misclassified.
struct class_errors {
    int samples1 = 0, samples0 = 0;
    int wrong1 = 0, wrong0 = 0;
    // The mean of the two classes' error rates: 0.5 for a rule that is
    // no better than chance, whatever the classes' sizes (with one class
    // alone, its rate).
    double balanced = 0;
    // The area under the ROC curve of the scores: the share of the pairs of
    // a class-1 and a class-0 sample in which the class-1 sample scores
    // higher, ties counting one half. NaN without a sample of each class.
    double auc = 0;
};

// labels[s] and classes[s] each 1 or 0 (another label counts as class 0
// and is always wrong); scores[s] larger for "more like class 1".
class_errors count_class_errors(std::span<const int> labels, std::span<const int> classes, std::span<const double> scores);

// The area alone: counted by sorting the scores, in exact integers (twice
// the concordant pairs plus the tied ones), divided once.
double roc_auc(std::span<const int> labels, std::span<const double> scores);

// Several runs' figures (repeats of a cross-validation) as means; the
// sample counts are the first run's.
struct class_means {
    int samples1 = 0, samples0 = 0;
    double wrong1 = 0, wrong0 = 0, balanced = 0, auc = 0;
};
class_means mean_class_errors(const std::vector<class_errors> &runs);

// "by class: 2 of 11 of class 1 and 2 of 27 of class 0 misclassified,
// balanced error rate 0.1279, AUC 0.9630 of the held-out scores": `what`
// leads ("whole procedure by class"), `scores` names what the AUC ranks.
std::string class_errors_line(const std::string &what, const class_means &m, int repeats,
                              const char *scores = "the held-out scores");
