/*
 * Finds the back end named by the test parameter and skips the test when it is absent; otherwise
 * it opens a session with that back end's credentials and resets its catalogue. Teardown closes
 * the session.
 */
#include "backend_test.h"

namespace kvt::test {

void BackendTest::SetUp() {
    const auto found = FindBackend(GetParam());
    if (!found) {
        GTEST_SKIP() << BackendKindName(GetParam())
                     << " is not available here (run through CTest, which starts the servers)";
    }
    backend_ = *found;
    session_ = std::make_unique<OdbcSession>(backend_.dsn, backend_.user, backend_.password);
    ResetCatalogue(backend_, *session_);
}

void BackendTest::TearDown() { session_.reset(); }

std::string BackendParamName(const ::testing::TestParamInfo<BackendKind>& info) {
    return BackendKindName(info.param);
}

}  // namespace kvt::test
