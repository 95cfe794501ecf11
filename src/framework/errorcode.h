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
