#pragma once
#include "vb/error.h"
#include <functional>
#include <initializer_list>
#include <vector>

namespace vb {

// Answers of an error trap, as the classic dialogs return them.
inline constexpr int kRetry = 4;  // run the failed step again
inline constexpr int kNext = 5;   // go on with the step after it

// Thrown by a step to leave its procedure normally (the classic "Exit Sub").
struct ExitProcedure {};

// The one step runner every error trap uses. A procedure with a trap is a list of
// steps; when a step raises a vb::Error the handler answers 4 (retry the step),
// 5 (continue with the next one) or anything else (leave the procedure).
// Returns true when the last step finished, false when the procedure was left early.
class Steps {
public:
    using Step = std::function<void()>;
    using Handler = std::function<int(const Error&)>;

    Steps() = default;
    Steps(std::initializer_list<Step> steps) : steps_(steps) {}
    Steps& then(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    bool run(const Handler& onError) const;

private:
    std::vector<Step> steps_;
};

}  // namespace vb
