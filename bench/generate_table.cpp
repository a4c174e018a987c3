// Writes a synthetic two-class expression table in the data file format:
// Gaussian noise, with every tenth gene of the first hundred shifted in the
// first class, values at 17 significant digits. Fixed seed, so every run of
// the benchmark sees the same table.
//
//   generate_table GENES SAMPLES SEED FILE
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: generate_table GENES SAMPLES SEED FILE\n");
        return 1;
    }
    int genes = std::atoi(argv[1]), samples = std::atoi(argv[2]);
    std::mt19937_64 rng(std::strtoull(argv[3], nullptr, 10));
    std::normal_distribution<double> noise(0.0, 1.0);
    std::FILE *out = std::fopen(argv[4], "w");
    if (!out) {
        std::perror(argv[4]);
        return 1;
    }
    int first_class = samples * 2 / 5;
    std::fprintf(out, "synthetic table, %d genes x %d samples, seed %s\n%d %d\nlabels", genes, samples, argv[3], genes,
                 samples);
    for (int j = 1; j <= samples; j++) std::fprintf(out, " %d", j <= first_class ? 1 : 0);
    std::fprintf(out, "\n");
    for (int i = 1; i <= genes; i++) {
        std::fprintf(out, "gene%d", i);
        double shift = (i <= 100 && i % 10 == 0) ? 1.5 : 0.0;
        for (int j = 1; j <= samples; j++)
            std::fprintf(out, " %.17g", noise(rng) + (j <= first_class ? shift : 0.0) + 8.0);
        std::fprintf(out, "\n");
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
