#pragma once

#include <string>
#include <vector>

// Parameter state texts that must be refused whole, quickly, wherever they
// arrive (a host's state block or a user preset file). Each one once hung,
// crashed or read out of bounds inside a general XML parser.
struct HostileDocument
{
    const char* what;
    std::string text;
};

inline std::vector<HostileDocument> hostileDocuments()
{
    std::string deepNesting = "<PARAMETERS>";
    for (int i = 0; i < 40000; ++i)
        deepNesting += "<a>";

    std::string oversized = "<PARAMETERS>";
    while (oversized.size() <= 1024 * 1024)
        oversized += "<PARAM id=\"time\" value=\"100\"/>";
    oversized += "</PARAMETERS>";

    return {
        { "invalid UTF-8", std::string ("<0>") + '\xff' },
        { "invalid UTF-8 inside a valid document", std::string ("<PARAMETERS><PARAM id=\"time\" value=\"1") + '\xc3' + "\"/></PARAMETERS>" },
        { "text after a processing instruction", "<PARAMETERS><?a?>b</PARAMETERS>" },
        { "recursive internal entity", "<!DOCTYPE PARAMETERS [<!ENTITY v \"ab;&\">]><PARAMETERS a=\"&v;\"/>" },
        { "growing internal entities",
          "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
          "<PARAMETERS><PARAM id=\"time\" value=\"&b;\"/></PARAMETERS>" },
        { "ends inside a character reference", "<PARAMETERS>&#x8" },
        { "character reference to a control character", "<PARAMETERS>&#x8;</PARAMETERS>" },
        { "unknown entity", "<PARAMETERS><PARAM id=\"time\" value=\"&v;\"/></PARAMETERS>" },
        { "CDATA section", "<PARAMETERS><![CDATA[x]]></PARAMETERS>" },
        { "deep nesting", deepNesting },
        { "over a megabyte", oversized },
        { "mismatched end tag", "<PARAMETERS><PARAM id=\"time\" value=\"100\"></PARAMS></PARAMETERS>" },
        { "text after the root", "<PARAMETERS/>trailing" },
        { "two roots", "<PARAMETERS/><PARAMETERS/>" },
    };
}
