#pragma once
// The one error path of the model: a failure prints its message on the
// object's message stream and raises its integer code as an ErrorCode.

namespace zelbo {}

struct ErrorCode {
    int code;
};

[[noreturn]] inline void RaiseError(int code) { throw ErrorCode{code}; }

// Records the first error met inside a parallel loop so that it can be
// raised on the calling thread once the loop has ended.
struct ParallelError {
    int code = 0;
    void Record(int c) {
#pragma omp critical(zelbo_parallel_error)
        {
            if (code == 0) code = c;
        }
    }
    void RaiseIfAny() const {
        if (code != 0) RaiseError(code);
    }
};

// The failure of a parallel row loop that the rows taken in order would
// meet first: every row stops at its first failure and the one of the
// lowest row is kept, so that what is reported after the loop does not
// depend on the thread count.
template <typename Failure>
class FirstFailureByRow {
public:
    void Record(int row, const Failure& failure) {
#pragma omp critical(zelbo_first_failure_by_row)
        {
            if (!held_ || row < row_) {
                held_ = true;
                row_ = row;
                failure_ = failure;
            }
        }
    }
    // The kept failure, or none.
    const Failure* Get() const { return held_ ? &failure_ : nullptr; }

private:
    bool held_ = false;
    int row_ = 0;
    Failure failure_{};
};
