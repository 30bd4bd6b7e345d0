#pragma once

#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Runs the checks named on the command line, or those run by default when none
// (or "all") is named, with one line each; returns the program's exit status.
inline int runChecks (const std::map<std::string, std::function<void()>>& checks,
                      std::vector<std::string> selected,
                      const std::vector<std::string>& byDefault)
{
    if (selected.empty() || (selected.size() == 1 && selected[0] == "all"))
        selected = byDefault;

    for (const auto& name : selected)
    {
        const auto found = checks.find (name);
        if (found == checks.end())
        {
            std::cout << "unknown check: " << name << std::endl;
            return 2;
        }
        const auto before = failures();
        found->second();
        std::cout << (failures() == before ? "ok   " : "FAILED ") << name << std::endl;
    }
    return failures() == 0 ? 0 : 1;
}
} // namespace hostcheck

#define HOST_CHECK(condition, what) hostcheck::record ((condition), (what), #condition)
