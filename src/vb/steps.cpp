/*
 * Runs the steps in order and lets the handler decide, after each Error, how to go on.
 */
#include "vb/steps.h"

namespace vb {

bool Steps::run(const Handler& onError) const {
    std::size_t i = 0;
    while (i < steps_.size()) {
        try {
            steps_[i]();
            ++i;
        } catch (const ExitProcedure&) { return false; } catch (const Error& e) {
            const int answer = onError(e);
            // Retry leaves i unchanged, so a step that always fails repeats while the handler
            // keeps answering 4.
            if (answer == kRetry) continue;
            if (answer == kNext) {
                ++i;
                continue;
            }
            return false;
        }
    }
    return true;
}

}  // namespace vb
