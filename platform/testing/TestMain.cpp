// The main of every GoogleTest executable of the tree. Before any test runs, it checks that HOME
// and the XDG folders lie in the test run's temporary folder (TestHome.h) and refuses to run
// the tests otherwise, so that no test writes into a real home. Listing the tests (as ctest does
// to find them) writes nothing and is let through.
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        if (const auto problem = ravlo::testing::testHomeProblem(ravlo::testing::homeEnvironment())) {
            std::fprintf(stderr, "%s\n", ravlo::testing::testHomeRefusal(*problem).c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
