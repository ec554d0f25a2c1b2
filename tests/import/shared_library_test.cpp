// Opening an optional library on first use: a missing library or function gives a reason that
// names it (the download and archive messages quote it), and a found function is callable.
#include <gtest/gtest.h>

#include <cstring>

#include "import/shared_library.h"

namespace {

TEST(SharedLibrary, MissingLibrariesAndFunctionsAreNamed)
{
    struct Case {
        const char* soname;
        const char* function;
        bool opens;
        bool finds;
        const char* reason;  // part of the error
    };
    const Case cases[] = {
        {"libgv-no-such-library.so.1", "strlen", false, false, "libgv-no-such-library.so.1"},
        {"libc.so.6", "gv_no_such_function", true, false, "libc.so.6: no function gv_no_such_function"},
        {"libc.so.6", "strlen", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.soname) + " " + c.function);
        gv::SharedLibrary library;
        std::string error;
        EXPECT_EQ(library.open(c.soname, error), c.opens);
        decltype(&std::strlen) function = nullptr;
        EXPECT_EQ(library.find(c.function, function, error), c.finds);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.finds)
            EXPECT_EQ(function("abc"), 3u);
        else
            EXPECT_EQ(function, nullptr);
    }
}

} // namespace
