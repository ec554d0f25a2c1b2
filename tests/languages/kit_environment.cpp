// Every test of this folder runs with the content kit's release facts in force: the hook file is
// named before the first test, so the facts are read from it when first needed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "import/kit_cache.h"

namespace {

class KitFacts : public ::testing::Environment {
public:
    void SetUp() override
    {
        import_test::fs::path table = import_test::kit_release_table();
        ASSERT_FALSE(table.empty()) << "gv-kit release failed";
        ::setenv("GV_TEST_RELEASE_TABLE", table.c_str(), 1);
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new KitFacts);

} // namespace
