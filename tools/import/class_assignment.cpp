// From class names to genesel's 1 and 0.
#include <vector>

#include "tools/common/tool_message.h"
#include "tools/import/imported_table.h"
#include "tools/import/sample_labels.h"

namespace {

// Names at most five classes so that a message stays short when a wrong column was taken for the
// labels: seven classes give five names and ", ...".
std::string class_list(const std::vector<std::string> &classes)
{
    std::string out;
    for (size_t i = 0; i < classes.size() && i < 5; i++) out += (i ? ", " : "") + quoted(classes[i]);
    if (classes.size() > 5) out += ", ...";
    return out;
}

std::string sample_count(int n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); }

} // namespace

// Counts the classes, brings them into the declared order, checks that there are two with enough
// samples, and only then fills `classes`. On every failure `classes` is left empty and `error`
// holds the message.
bool assign_classes(const sample_labels &labels, const std::vector<std::string> &sample_names,
                    const std::string *positive, two_classes &classes, std::string &error)
{
    classes = two_classes();
    const size_t samples = sample_names.size();
    if (labels.labels.size() != samples) {
        // Exactly one label too many, such as 41 for 40 samples, is what a header line read as a
        // label looks like, so the message asks about it.
        std::string hint = labels.labels.size() == samples + 1 ? "; does it start with a header?" : "";
        error = file_message(tools_speaker, labels.source, "",
                             "there are " + std::to_string(labels.labels.size()) + " labels but the table has " +
                                 sample_count(static_cast<int>(samples)) + hint);
        return false;
    }
    // Classes in their declared order, then any others in order of appearance.
    std::vector<std::string> order;
    // Runs parallel to `order`: counts[k] is the number of samples in class order[k], so the two
    // must change together.
    std::vector<int> counts;
    auto index_of = [&](const std::string &name) {
        for (size_t k = 0; k < order.size(); k++)
            if (order[k] == name) return static_cast<int>(k);
        return -1;
    };
    for (size_t j = 0; j < samples; j++) {
        // Tested before the missing-value markers, so that an empty label gets its own message.
        if (labels.labels[j].empty()) {
            error = file_message(tools_speaker, labels.source, "",
                                 "sample " + std::to_string(j + 1) + " (" + quoted(sample_names[j]) + ") has no label");
            return false;
        }
        // NA and its kin mark a class that is not known, not a class.
        if (is_missing_cell(labels.labels[j])) {
            error = file_message(tools_speaker, labels.source, "",
                                 "sample " + std::to_string(j + 1) + " (" + quoted(sample_names[j]) + ") has the label " +
                                     quoted(labels.labels[j]) +
                                     ", which marks a missing value; give it a class, or keep two classes with --classes A,B");
            return false;
        }
        if (index_of(labels.labels[j]) < 0) {
            order.push_back(labels.labels[j]);
            counts.push_back(0);
        }
        counts[static_cast<size_t>(index_of(labels.labels[j]))]++;
    }
    // The order decides which class becomes 1, so declared names replace the order of appearance.
    // A declared name that no sample has is passed over. Labels B, A, B with A and B declared turn
    // the counts 2, 1 into 1, 2.
    if (!labels.declared.empty()) {
        std::vector<std::string> declared_order;
        for (const std::string &name : labels.declared)
            if (index_of(name) >= 0) declared_order.push_back(name);
        std::vector<int> declared_counts;
        // index_of searches `order` itself, so the counts must be gathered before `order` is
        // replaced; afterwards it would give new positions for the old counts.
        for (const std::string &name : declared_order) declared_counts.push_back(counts[static_cast<size_t>(index_of(name))]);
        order = declared_order;
        counts = declared_counts;
    }
    // An empty table ends here as well, with 0 classes.
    if (order.size() != 2) {
        error = file_message(tools_speaker, labels.source, "",
                             order.size() == 1 ? "every sample has the label " + quoted(order[0]) + "; genesel needs two classes"
                                               : "the labels name " + std::to_string(order.size()) + " classes (" +
                                                     class_list(order) + "); genesel separates exactly two");
        return false;
    }
    // The second class is 1 unless --positive names one. The name must be one of the two left in
    // `order`.
    int positive_index = 1;
    if (positive) {
        positive_index = index_of(*positive);
        if (positive_index < 0) {
            error = file_message(tools_speaker, labels.source, "--positive",
                                 "there is no class " + quoted(*positive) + "; the classes are " + class_list(order));
            return false;
        }
    }
    // Holding out the only sample of a class would leave none of it to learn from.
    for (size_t k = 0; k < 2; k++) {
        if (counts[k] < 2) {
            error = file_message(tools_speaker, labels.source, "",
                                 "the class " + quoted(order[k]) + " has " + sample_count(counts[k]) +
                                     "; leave-one-out needs at least 2 samples in each class");
            return false;
        }
    }
    classes.positive = order[static_cast<size_t>(positive_index)];
    // With two classes the index is 0 or 1, so 1 minus it is the other one.
    classes.negative = order[static_cast<size_t>(1 - positive_index)];
    classes.positive_count = counts[static_cast<size_t>(positive_index)];
    classes.negative_count = counts[static_cast<size_t>(1 - positive_index)];
    for (const std::string &label : labels.labels) classes.labels.push_back(label == classes.positive ? 1 : 0);
    return true;
}
