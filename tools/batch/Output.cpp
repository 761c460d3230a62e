/*
 * Writes the gathered text to standard output; after a failure, later text is dropped.
 */
#include "tools/batch/Output.h"

#include "platform/StandardStreams.h"

namespace batch {

void Output::Flush() {
  if (!failed_ && !platform::WriteStandardOutput(buffer_, error_))
    failed_ = true;
  buffer_.clear();
}

} // namespace batch
