#pragma once

#include <iostream>
#include <sstream>
#include <string>

// A tiny check recorder for the plug-in host programs: they also run on the
// Windows cross-build under Wine, where no test framework is available.
namespace hostcheck
{
inline int& failures()
{
    static int count = 0;
    return count;
}

inline void record (bool ok, const std::string& what, const std::string& detail = {})
{
    if (! ok)
    {
        ++failures();
        std::cout << "FAIL: " << what;
        if (! detail.empty())
            std::cout << " (" << detail << ")";
        std::cout << std::endl;
    }
}

template <typename A, typename B>
void equal (const A& actual, const B& expected, const std::string& what)
{
    std::ostringstream detail;
    detail << "got '" << actual << "', expected '" << expected << "'";
    record (actual == expected, what, detail.str());
}
} // namespace hostcheck

#define HOST_CHECK(condition, what) hostcheck::record ((condition), (what), #condition)
