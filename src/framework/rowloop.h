#pragma once
// The one parallel row loop with a workspace per thread: cell loops that need
// scratch vectors size them once per thread, never per cell, and no exception
// leaves the parallel region.
#include <new>

#include "framework/errorcode.h"

// Rows 1..rows over the threads (schedule(runtime)). Each thread makes its
// Work and sizes it with prepare(work); a thread that cannot records code 1
// and skips its rows. row(r, work) runs for every row; an error code raised
// in it is recorded as it is, a memory failure as 1, any other exception as
// 103. The caller raises after the loop.
template <typename Work, typename Prepare, typename Row>
void ForRowsInParallel(int rows, ParallelError& error, Prepare&& prepare, Row&& row) {
#pragma omp parallel
    {
        Work work;
        bool prepared = true;
        try {
            prepare(work);
        } catch (...) {
            error.Record(1);
            prepared = false;
        }
#pragma omp for schedule(runtime)
        for (int r = 1; r <= rows; ++r) {
            if (!prepared) continue;
            try {
                row(r, work);
            } catch (const ErrorCode& e) {
                error.Record(e.code);
            } catch (const std::bad_alloc&) {
                error.Record(1);
            } catch (...) {
                error.Record(103);
            }
        }
    }
}
