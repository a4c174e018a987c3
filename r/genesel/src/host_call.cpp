/*
 * Prepares the pool for a call from R and turns library failures into lists that R can raise as
 * errors. A body run by guarded may return an error_record itself for input it refuses, so both
 * routes give R the same shape. Exceptions not caught here, the interrupt among them, leave
 * guarded unchanged.
 */
#include "host_call.h"

#include <new>

#include "settings/run_settings.h"
#include "numerics/memory/fatal_error.h"
#include "selection/gene_selection.h"

bool pool_for_threads(int threads, owned_pool &pool, std::string &error)
{
    // A count of the caller's is used as it is, and nothing is read from
    // the environment then.
    run_settings settings = chosen_settings(threads);
    // Negative counts are treated like 0. A refusal returns before the reset, leaving pool as the
    // caller passed it.
    if (threads <= 0 && !read_run_settings("genesel", settings, error)) return false;
    pool.reset(pool_for(settings));
    return true;
}

void check_r_interrupt() { Rcpp::checkUserInterrupt(); }

Rcpp::List error_record(const std::string &message, const char *kind)
{
    return Rcpp::List::create(Rcpp::Named("error") = message, Rcpp::Named("kind") = kind);
}

Rcpp::List guarded(const std::function<Rcpp::List()> &body)
{
    // Handlers are tried in order, so an allocation_failure is reported as "memory" even if it is
    // also a fatal_error.
    try {
        return body();
    } catch (const selection_input_error &e) {
        return error_record(std::string("genesel: ") + e.what(), "input");
    } catch (const allocation_failure &e) {
        return error_record(std::string("genesel: memory ran out for the working arrays (") + e.what() +
                                "); free memory, or use fewer threads (each holds arrays of its own) or fewer genes",
                            "memory");
    } catch (const fatal_error &e) {
        return error_record(std::string("genesel: ") + e.what(), "fatal");
    } catch (const std::bad_alloc &) {
        return error_record("genesel: memory ran out (allocation failure in operator new); free memory, or use fewer threads "
                            "or fewer genes",
                            "memory");
    }
}
