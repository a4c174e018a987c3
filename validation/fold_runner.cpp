/*
 * Runs a list of fold tasks, on a pool when there is one, and brings a failure from any thread
 * back to the caller as one exception. The tasks share a stop flag: one that fails raises it, and
 * the others see it before starting a task or through the check_interrupt hook handed to the
 * selection, which then throws to leave. Each task writes its own slot of the results, allocated
 * beforehand, so these need no lock.
 */
#include "validation/fold_runner.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "numerics/parallel/thread_pool.h"

namespace {

// Thrown only to unwind a task after another one has failed; it is caught and dropped, so it is
// never recorded as a failure itself.
struct stopped_by_another_task {};

// The failure of the lowest-numbered task that failed, and the flag the
// others see between their passes.
struct task_failures {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::exception_ptr failure;
    std::size_t failed_task = 0;
};

void record_failure(task_failures &failures, std::size_t task, std::exception_ptr failure)
{
    std::lock_guard<std::mutex> hold(failures.lock);
    // If task 5 fails first and task 2 a moment later, task 2 replaces it; a later failure of task
    // 7 changes nothing.
    if (!failures.failure || task < failures.failed_task) {
        failures.failure = failure;
        failures.failed_task = task;
    }
    // Relaxed order is enough, as the flag carries no data: the failure is written under the lock
    // and read after the parallel loop has returned.
    failures.stop.store(true, std::memory_order_relaxed);
}

std::exception_ptr named_refusal(const selection_input_error &e, const fold_task &task, std::size_t plans)
{
    const std::string plan = plans > 1 ? " of plan " + std::to_string(task.plan + 1) : "";
    return std::make_exception_ptr(selection_input_error("fold " + std::to_string(task.fold) + plan + ": " + e.what()));
}

} // namespace

std::vector<fold_task> every_fold_task(const std::vector<fold_plan> &plans)
{
    // Fold 0 carries plan 0, and run_fold_tasks looks up plans[0] for it too, so that call needs
    // at least one plan.
    std::vector<fold_task> tasks = {fold_task{0, 0}};
    for (std::size_t r = 0; r < plans.size(); r++)
        for (int f = 1; f <= plans[r].folds; f++) tasks.push_back(fold_task{static_cast<int>(r), f});
    return tasks;
}

std::vector<fold_piece> run_fold_tasks(const table_view &table, std::span<const int> labels,
                                       const std::vector<fold_plan> &plans, const std::vector<fold_task> &tasks,
                                       const fold_run_options &options)
{
    selection_options whole;
    whole.pool = options.pool;
    check_selection_input(table, labels, whole);

    task_failures failures;
    const std::thread::id caller = std::this_thread::get_id();
    auto interrupt_check = [&] {
        if (options.check_interrupt && std::this_thread::get_id() == caller) options.check_interrupt();
    };
    selection_options selection;
    selection.literal = options.literal;
    selection.memory_limit = options.memory_limit;
    selection.check_interrupt = [&] {
        if (failures.stop.load(std::memory_order_relaxed)) throw stopped_by_another_task();
        interrupt_check();
    };
    int folds = 0;
    for (const fold_task &task : tasks) folds += task.fold > 0;
    std::mutex progress_lock;
    int done = 0;

    std::vector<fold_piece> pieces(tasks.size());
    parallel_for_each(options.pool, static_cast<int>(tasks.size()), [&](int, int begin, int end) {
        for (int t = begin; t < end && !failures.stop.load(std::memory_order_relaxed); t++) {
            const fold_task &task = tasks[static_cast<std::size_t>(t)];
            try {
                fold_piece &piece = pieces[static_cast<std::size_t>(t)];
                piece = run_fold_task(table, labels, plans[static_cast<std::size_t>(task.plan)], task.fold, selection);
                piece.plan = task.plan;
                if (task.fold > 0 && options.fold_done) {
                    // Held during the callback too, so that the counts arrive in rising order.
                    std::lock_guard<std::mutex> hold(progress_lock);
                    options.fold_done(++done, folds);
                }
                // Inside the try, so that a throwing interrupt is recorded and stops the other
                // threads too.
                interrupt_check();
            } catch (const stopped_by_another_task &) {
            } catch (const selection_input_error &e) {
                record_failure(failures, static_cast<std::size_t>(t),
                               task.fold == 0 ? std::current_exception() : named_refusal(e, task, plans.size()));
            } catch (...) {
                record_failure(failures, static_cast<std::size_t>(t), std::current_exception());
            }
        }
    });
    if (failures.failure) std::rethrow_exception(failures.failure);
    interrupt_check();
    return pieces;
}
