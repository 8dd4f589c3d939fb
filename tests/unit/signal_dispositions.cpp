// The unit tests use the file and printer pieces without the program's start-up, so
// they take its dispositions for the write signals once: a pipe whose reader has
// gone and a write past the file-size limit come back as errors of the write.
#include <gtest/gtest.h>

#include "console/host/signals.hpp"

namespace velmarik {
namespace {

class WriteSignalsIgnored : public ::testing::Environment {
 public:
  void SetUp() override { IgnoreWriteSignals(); }
};

const ::testing::Environment* const kWriteSignalsIgnored =
    ::testing::AddGlobalTestEnvironment(new WriteSignalsIgnored);

}  // namespace
}  // namespace velmarik
