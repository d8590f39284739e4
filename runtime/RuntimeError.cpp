#include "RuntimeError.h"

namespace runtime {

void RaiseOverflow() {
    throw OverflowError();
}

} // namespace runtime
